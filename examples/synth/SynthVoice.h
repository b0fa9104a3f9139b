#pragma once

#include "examples/synth/LowPassFilter.h"
#include "examples/synth/VoiceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** One note: two detuned saws spread across the stereo field and a pulse in the middle, through a
    resonant low-pass with its own decay envelope, shaped by an ADSR.
*/
class SynthVoice final : public juce::SynthesiserVoice
{
public:
    explicit SynthVoice (const VoiceSettings& sharedSettings);

    bool canPlaySound (juce::SynthesiserSound* sound) override;
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int newPitchWheelValue) override;
    void controllerMoved (int, int) override {}
    void setCurrentPlaybackSampleRate (double newRate) override;
    void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

private:
    void updateEnvelopes();
    void updateFilter();

    const VoiceSettings& settings;

    juce::ADSR amplitudeEnvelope, filterEnvelope;
    LowPassFilter leftFilter, rightFilter;

    double noteFrequency = 440.0;
    double pitchBendRatio = 1.0;
    double sawPhaseA = 0.0, sawPhaseB = 0.0, pulsePhase = 0.0;
    float noteGain = 0.0f;
    float filterEnvelopeLevel = 0.0f;
    int samplesUntilFilterUpdate = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SynthVoice)
};
