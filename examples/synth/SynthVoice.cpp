/*
 * Renders one note: two detuned saws and a pulse, anti-aliased with polyBLEP, are mixed into left
 * and right, each side runs through its own low-pass, and the result is scaled by velocity and an
 * amplitude ADSR. A second, decaying envelope raises the cutoff, with filter coefficients
 * recomputed every 16 samples. Envelope settings are reread at the start of each rendered block,
 * and the voice frees itself once the amplitude envelope ends.
 */
#include "examples/synth/SynthVoice.h"

#include "examples/synth/SynthSound.h"

namespace
{
constexpr float voiceLevel = 0.2f;
constexpr double pitchBendSemitones = 2.0;
constexpr double filterEnvelopeOctaves = 5.0;
constexpr int filterUpdateInterval = 16;

// Smooths the jump of a naive waveform over one sample on each side, which keeps most of the
// harmonics above half the sample rate from folding back as audible aliases.
double polyBlep (double phase, double increment)
{
    // Phase runs from 0 to 1 and increment is one sample's step; only the samples beside the jump
    // are corrected.
    if (phase < increment)
    {
        const auto t = phase / increment;
        return t + t - t * t - 1.0;
    }

    if (phase > 1.0 - increment)
    {
        const auto t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }

    return 0.0;
}

double sawSample (double phase, double increment)
{
    return 2.0 * phase - 1.0 - polyBlep (phase, increment);
}

double pulseSample (double phase, double increment, double width)
{
    // Shifts the phase so the falling edge at phase = width lands on 0 for the correction: width
    // 0.5 and phase 0.6 give 0.1.
    auto fallingEdgePhase = phase + 1.0 - width;

    if (fallingEdgePhase >= 1.0)
        fallingEdgePhase -= 1.0;

    return (phase < width ? 1.0 : -1.0) + polyBlep (phase, increment) - polyBlep (fallingEdgePhase, increment);
}

void advance (double& phase, double increment)
{
    // Phase stays below 1 only while the increment is below 1, that is, while the frequency is
    // below the sample rate.
    phase += increment;

    if (phase >= 1.0)
        phase -= 1.0;
}
} // namespace

SynthVoice::SynthVoice (const VoiceSettings& sharedSettings) :
    settings (sharedSettings)
{
}

bool SynthVoice::canPlaySound (juce::SynthesiserSound* sound)
{
    return dynamic_cast<SynthSound*> (sound) != nullptr;
}

void SynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition)
{
    noteFrequency = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber);
    pitchWheelMoved (currentPitchWheelPosition);

    // Fixed start phases: the same note played the same way always sounds the same.
    sawPhaseA = 0.0;
    sawPhaseB = 0.5;
    pulsePhase = 0.25;

    const auto sensitivity = settings.velocitySensitivity;
    // At sensitivity 0.6, velocity 0.5 gives 0.2 × (0.4 + 0.3) = 0.14; at sensitivity 0 velocity
    // has no effect.
    noteGain = voiceLevel * (1.0f - sensitivity + sensitivity * velocity);

    leftFilter.reset();
    rightFilter.reset();
    // Zero makes the first rendered sample compute the filter coefficients.
    samplesUntilFilterUpdate = 0;

    updateEnvelopes();
    amplitudeEnvelope.reset();
    filterEnvelope.reset();
    amplitudeEnvelope.noteOn();
    filterEnvelope.noteOn();
}

void SynthVoice::stopNote (float, bool allowTailOff)
{
    // With tail-off the voice stays active through the release and is freed in renderNextBlock.
    if (allowTailOff)
    {
        amplitudeEnvelope.noteOff();
        filterEnvelope.noteOff();
        return;
    }

    amplitudeEnvelope.reset();
    filterEnvelope.reset();
    clearCurrentNote();
}

void SynthVoice::pitchWheelMoved (int newPitchWheelValue)
{
    // The 14-bit wheel centres on 8192; 0 gives −1, two semitones down, a ratio of about 0.891.
    const auto bend = (newPitchWheelValue - 8192) / 8192.0;
    pitchBendRatio = std::pow (2.0, bend * pitchBendSemitones / 12.0);
}

void SynthVoice::setCurrentPlaybackSampleRate (double newRate)
{
    juce::SynthesiserVoice::setCurrentPlaybackSampleRate (newRate);

    if (newRate > 0.0)
    {
        amplitudeEnvelope.setSampleRate (newRate);
        filterEnvelope.setSampleRate (newRate);
    }
}

void SynthVoice::updateEnvelopes()
{
    amplitudeEnvelope.setParameters ({settings.attackSeconds, settings.decaySeconds, settings.sustainLevel, settings.releaseSeconds});
    // Sustain 0 makes the sweep fall to nothing, with a release as long as the decay.
    filterEnvelope.setParameters ({0.002f, settings.filterDecaySeconds, 0.0f, settings.filterDecaySeconds});
}

void SynthVoice::updateFilter()
{
    // Amount 0.35 at full envelope level gives 1.75 octaves, raising a 2400 Hz cutoff to about
    // 8070 Hz.
    const auto octaves = settings.filterEnvelopeAmount * filterEnvelopeOctaves * filterEnvelopeLevel;
    const auto cutoff = settings.cutoffHz * std::pow (2.0, octaves);
    leftFilter.setCutoff (cutoff, settings.resonance, getSampleRate());
    rightFilter.setCutoff (cutoff, settings.resonance, getSampleRate());
}

void SynthVoice::renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples)
{
    if (!isVoiceActive() || getSampleRate() <= 0.0)
        return;

    updateEnvelopes();

    const auto frequency = noteFrequency * pitchBendRatio;
    // Splits the detune between the saws: 10 cents puts saw A 5 cents low and saw B 5 cents high.
    const auto detune = std::pow (2.0, settings.detuneCents / 2400.0);
    const auto incrementA = frequency / detune / getSampleRate();
    const auto incrementB = frequency * detune / getSampleRate();
    const auto pulseIncrement = frequency / getSampleRate();

    // Saw A leans left and saw B right; the pulse stays in the middle.
    const auto nearGain = 0.5f * (1.0f + settings.stereoWidth);
    // Width 0.6 gives 0.8 near and 0.2 far; width 0 puts both saws in the middle.
    const auto farGain = 0.5f * (1.0f - settings.stereoWidth);

    auto* left = outputBuffer.getWritePointer (0);
    auto* right = outputBuffer.getNumChannels() > 1 ? outputBuffer.getWritePointer (1) : nullptr;

    for (auto i = startSample; i < startSample + numSamples; ++i)
    {
        if (--samplesUntilFilterUpdate <= 0)
        {
            updateFilter();
            samplesUntilFilterUpdate = filterUpdateInterval;
        }

        filterEnvelopeLevel = filterEnvelope.getNextSample();

        const auto sawA = (float) sawSample (sawPhaseA, incrementA) * settings.sawLevel;
        const auto sawB = (float) sawSample (sawPhaseB, incrementB) * settings.sawLevel;
        const auto pulse = (float) pulseSample (pulsePhase, pulseIncrement, settings.pulseWidth) * settings.pulseLevel;
        advance (sawPhaseA, incrementA);
        advance (sawPhaseB, incrementB);
        advance (pulsePhase, pulseIncrement);

        const auto gain = noteGain * amplitudeEnvelope.getNextSample();
        const auto leftSample = leftFilter.processSample (sawA * nearGain + sawB * farGain + pulse) * gain;
        const auto rightSample = rightFilter.processSample (sawA * farGain + sawB * nearGain + pulse) * gain;

        if (right != nullptr)
        {
            left[i] += leftSample;
            right[i] += rightSample;
        }
        else
        {
            left[i] += 0.5f * (leftSample + rightSample);
        }

        if (!amplitudeEnvelope.isActive())
        {
            filterEnvelope.reset();
            // Frees the voice as soon as the release ends; the rest of the block is left
            // untouched.
            clearCurrentNote();
            return;
        }
    }
}
