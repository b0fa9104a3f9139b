#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** An arpeggiator: plays the held notes one after the other at a tempo-synced rate, in an up,
    down or bouncing order over one to four octaves. It makes no sound of its own; its MIDI
    output is meant to drive an instrument.

    The step grid starts on the first note pressed and runs at the host's tempo (120 BPM when
    the host has none). Everything it plays follows from its input and parameters alone.
*/
class ArpeggiatorProcessor final : public juce::AudioProcessor
{
public:
    ArpeggiatorProcessor();
    ~ArpeggiatorProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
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

    /** Tempo used when the host reports none. */
    static constexpr double defaultTempo = 120.0;

private:
    enum class Order
    {
        up,
        down,
        upDown,
        downUp
    };

    void handleInput (const juce::MidiMessage& message, int samplePosition);
    void renderSteps (int startSample, int endSample);
    void playStep (juce::int64 time);
    void stopCurrentNote (juce::int64 time);
    int buildPattern();
    double getStepLengthInSamples() const;
    juce::int64 getNextStepTime() const;
    void resetPlayback();

    juce::AudioProcessorValueTreeState parameters;

    juce::AudioParameterChoice& rate;
    juce::AudioParameterFloat& gate;
    juce::AudioParameterInt& octaves;
    juce::AudioParameterChoice& order;
    juce::AudioParameterInt& velocity;
    juce::AudioParameterInt& accent;
    juce::AudioParameterFloat& swing;
    juce::AudioParameterInt& transpose;
    juce::AudioParameterBool& latch;
    juce::AudioParameterInt& channel;

    /** Notes the player holds down, and the notes the arpeggio cycles through (the same unless
        latched: then they stay until the next chord starts).
    */
    std::array<bool, 128> pressed{};
    std::array<bool, 128> playing{};

    /** The current cycle, rebuilt for every step; sized for every note over four octaves. */
    std::array<int, 128 * 4 * 2> pattern{};

    double tempo = defaultTempo;
    juce::int64 blockStart = 0;
    double nextGridTime = 0.0;
    juce::int64 noteOffTime = 0;
    int stepIndex = 0;
    int sounding = -1;
    int soundingChannel = 1;

    juce::MidiBuffer output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArpeggiatorProcessor)
};
