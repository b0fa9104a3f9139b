#pragma once

/** A two-pole resonant low-pass filter in state-variable form (trapezoidal integration), which
    stays stable while its cutoff moves every few samples.
*/
class LowPassFilter final
{
public:
    /** resonance runs from 0 (no peak) to 1 (a strong peak, still stable). */
    void setCutoff (double cutoffHz, double resonance, double sampleRate);
    void reset();
    float processSample (float input);

private:
    double a1 = 1.0, a2 = 0.0, a3 = 0.0;
    double state1 = 0.0, state2 = 0.0;
};
