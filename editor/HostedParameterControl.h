#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace velmarin
{

/** One hosted parameter as a row of the generic editor: its name and a slider that shows the
    parameter's value in the plug-in's own words.

    A move of the slider reaches the parameter as a hosted editor's knob does: a gesture around the
    drag and the values in between, which Velmarin passes on to the host as the user's edit. Changes
    of the parameter from anywhere (automation, the plug-in itself, a restore) are noted in atomics
    on whatever thread makes them, so that the audio thread neither locks nor allocates for the
    slider; the owner's timer shows them through showLatestValue().
*/
class HostedParameterControl final : public juce::Component,
                                     private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostedParameterControl (juce::AudioProcessorParameter&);
    ~HostedParameterControl() override;

    void resized() override;

    /** Message thread: shows the latest value the parameter took, unless the user is dragging. */
    void showLatestValue();

    juce::AudioProcessorParameter& getParameter() const noexcept    { return parameter; }
    juce::Slider& getSlider() noexcept                             { return slider; }
    const juce::Label& getNameLabel() const noexcept               { return nameLabel; }

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void sliderMoved();

    //==============================================================================
    juce::AudioProcessorParameter& parameter;
    juce::Label nameLabel;
    juce::Slider slider;
    bool dragging = false;

    std::atomic<float> latestValue { 0.0f };
    std::atomic<bool> valuePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostedParameterControl)
};

} // namespace velmarin
