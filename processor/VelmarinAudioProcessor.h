#pragma once

#include "processor/HostedSlot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#ifndef VELMARIN_FRAMEWORK_ADDITIONS
 #error "Velmarin must be compiled against the patched JUCE modules in the build tree."
#endif

namespace velmarin
{

class VelmarinAudioProcessorEditor;

/** The instrument the host sees: two hosted plug-ins run as a fixed chain, the MIDI plug-in
    first, the synth second.
*/
class VelmarinAudioProcessor final : public juce::AudioProcessor
{
public:
    VelmarinAudioProcessor();
    ~VelmarinAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override        { return 0.0; }
    bool acceptsMidi() const override                   { return true; }
    bool producesMidi() const override                  { return true; }
    bool isMidiEffect() const override                  { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override                     { return true; }

    int getNumPrograms() override                       { return 1; }
    int getCurrentProgram() override                    { return 0; }
    void setCurrentProgram (int) override               {}
    const juce::String getProgramName (int) override    { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Shows the given page in the editor: 3 is the About page, anything else the main view. */
    void setPage (int page);
    juce::Value getPageValue();

    /** 0 shows the MIDI plug-in's editor, 1 the synth's, 2 both. */
    void setViewMode (int mode);
    juce::Value getViewModeValue();

    //==============================================================================
    /** State shared with the editor and its panels; never saved. */
    juce::ValueTree uiState;

    /** True once the hosted plug-ins' parameters are published to the host; never reset. */
    bool hostParametersCreated = false;

    /** Host-parameter places reserved for each hosted plug-in; 0 until the first save fixes them. */
    int midiPluginMaxParams = 0;
    int synthPluginMaxParams = 0;

    HostedSlot midiSlot;
    HostedSlot synthSlot;

    /** The open editor, or null; the editor clears it when it closes. */
    VelmarinAudioProcessorEditor* mainEditor = nullptr;

private:
    /** The MIDI plug-in's output limited to the block; reserved in prepareToPlay so that the audio
        thread never allocates for it.
    */
    juce::MidiBuffer blockMidi;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarinAudioProcessor)
};

} // namespace velmarin
