/*
 * Declares the synth processor; its voices are built in the constructor from voiceSettings, which
 * processBlock refreshes from the parameters before each render.
 */
#pragma once

#include "examples/synth/VoiceSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** An eight-voice subtractive synth: detuned saws and a pulse through a resonant low-pass, with
    an amplitude ADSR and a decaying filter sweep. Stereo out; it renders the same sound for the
    same notes every time.
*/
class ExampleSynthProcessor final : public juce::AudioProcessor
{
public:
    ExampleSynthProcessor();
    ~ExampleSynthProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    // Four seconds matches the longest Release setting, so hosts keep processing that long after
    // the input stops.
    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static constexpr int numVoices = 8;

private:
    void updateVoiceSettings();

    juce::AudioProcessorValueTreeState parameters;
    // Declared before synthesiser, so it is destroyed after the voices that were built from it.
    VoiceSettings voiceSettings;
    juce::Synthesiser synthesiser;
    // Linear gain reached at the end of the last block, where the next volume ramp starts.
    float currentGain = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExampleSynthProcessor)
};
