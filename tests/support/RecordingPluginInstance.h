#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

namespace velmarin::test
{

/** An in-process hosted plug-in that records what the chain hands it.

    Everything it records goes to a journal that outlives it, so that tests can see the order in
    which instances were prepared, run and deleted.
*/
class RecordingPluginInstance final : public juce::AudioPluginInstance
{
public:
    struct Journal
    {
        std::vector<juce::String> calls;
    };

    /** Called from processBlock; may change the buffers in place, like a real plug-in. */
    using Process = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    RecordingPluginInstance (juce::String nameIn, Journal& journalIn, bool producesMidiIn, Process processIn = {});
    ~RecordingPluginInstance() override;

    /** The events seen by the last processBlock, with their positions, before any change. */
    std::vector<std::pair<int, juce::MidiMessage>> lastReceivedMidi;
    int processedBlocks = 0;

    void fillInPluginDescription (juce::PluginDescription&) const override;
    const juce::String getName() const override                  { return name; }
    void prepareToPlay (double, int) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override                 { return 0.0; }
    bool acceptsMidi() const override                            { return true; }
    bool producesMidi() const override                           { return producesMidiOutput; }
    juce::AudioProcessorEditor* createEditor() override          { return nullptr; }
    bool hasEditor() const override                              { return false; }
    int getNumPrograms() override                                { return 1; }
    int getCurrentProgram() override                             { return 0; }
    void setCurrentProgram (int) override                        {}
    const juce::String getProgramName (int) override             { return {}; }
    void changeProgramName (int, const juce::String&) override   {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    /** Adds plain float parameters named "p0", "p1", ... */
    void addTestParameters (int count);

    /** What getStateInformation hands out, and every state setStateInformation received. */
    juce::MemoryBlock stateToSave;
    std::vector<juce::MemoryBlock> receivedStates;

    /** Calls to prepareToPlay, getStateInformation or setStateInformation that began, on any
        thread, while another of them was under way; each lasts at least callLength, so that calls
        that are free to overlap do.
    */
    std::atomic<int> overlappingCalls { 0 };
    std::chrono::microseconds callLength { 0 };

private:
    struct CallUnderWay;
    std::atomic<int> callsUnderWay { 0 };

    juce::String name;
    Journal& journal;
    bool producesMidiOutput;
    Process process;
};

} // namespace velmarin::test
