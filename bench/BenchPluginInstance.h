#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin::bench
{

/** An in-process hosted plug-in that costs next to nothing, so that what is measured around it
    is the chain's own work. As a MIDI plug-in it passes its MIDI on untouched; as a synth it
    writes silence. It can carry any number of parameters and a state of any size.
*/
class BenchPluginInstance final : public juce::AudioPluginInstance
{
public:
    BenchPluginInstance (bool isMidiPlugin, int numParameters = 0, size_t stateBytes = 0);

    void fillInPluginDescription (juce::PluginDescription&) const override;
    const juce::String getName() const override;
    void prepareToPlay (double, int) override                   {}
    void releaseResources() override                            {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioPluginInstance::processBlock;

    double getTailLengthSeconds() const override                { return 0.0; }
    bool acceptsMidi() const override                           { return true; }
    bool producesMidi() const override                          { return midiPlugin; }
    juce::AudioProcessorEditor* createEditor() override         { return nullptr; }
    bool hasEditor() const override                             { return false; }
    int getNumPrograms() override                               { return 1; }
    int getCurrentProgram() override                            { return 0; }
    void setCurrentProgram (int) override                       {}
    const juce::String getProgramName (int) override            { return {}; }
    void changeProgramName (int, const juce::String&) override  {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int size) override;

    /** What getStateInformation hands out: filled with varied bytes, like a real plug-in's. */
    juce::MemoryBlock state;

private:
    const bool midiPlugin;
};

} // namespace velmarin::bench
