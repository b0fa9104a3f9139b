#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

class VelmarinAudioProcessor;

/** Velmarin's own window: the hosted plug-ins' editors side by side below a header. */
class VelmarinAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit VelmarinAudioProcessorEditor (VelmarinAudioProcessor&);
    ~VelmarinAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    VelmarinAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarinAudioProcessorEditor)
};

} // namespace velmarin
