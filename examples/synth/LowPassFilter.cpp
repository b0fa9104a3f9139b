/*
 * Derives the filter's coefficients from cutoff, resonance and sample rate, then runs each sample
 * through two integrator states.
 */
#include "examples/synth/LowPassFilter.h"

#include <juce_core/juce_core.h>

void LowPassFilter::setCutoff (double cutoffHz, double resonance, double sampleRate)
{
    const auto limitedCutoff = juce::jlimit (20.0, sampleRate * 0.45, cutoffHz);
    const auto g = std::tan (juce::MathConstants<double>::pi * limitedCutoff / sampleRate);
    // Resonance 0 gives damping 2, no peak; resonance 1 gives 0.1, a strong peak.
    const auto damping = 2.0 - 1.9 * juce::jlimit (0.0, 1.0, resonance);
    a1 = 1.0 / (1.0 + g * (g + damping));
    a2 = g * a1;
    a3 = g * a2;
}

void LowPassFilter::reset()
{
    state1 = 0.0;
    state2 = 0.0;
}

float LowPassFilter::processSample (float input)
{
    const auto v3 = (double) input - state2;
    const auto v1 = a1 * state1 + a2 * v3;
    const auto v2 = state2 + a2 * state1 + a3 * v3;
    state1 = 2.0 * v1 - state1;
    state2 = 2.0 * v2 - state2;
    return (float) v2;
}
