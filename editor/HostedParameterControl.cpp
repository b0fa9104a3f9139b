/*
 * Binds one parameter to a label and a slider over the normalised range 0 to 1. The slider's text
 * comes from the parameter's own getText and getLabel, and user moves reach the parameter through
 * setValueNotifyingHost inside begin and end gestures. Parameter changes from any thread are
 * stored in two atomics, which showLatestValue later copies to the slider on the message thread.
 * The listener is added in the constructor and removed in the destructor.
 */
#include "editor/HostedParameterControl.h"

namespace velmarin
{

namespace
{
    constexpr int nameWidth = 150;
    constexpr int textBoxWidth = 110;
    constexpr int longestText = 64;
}

HostedParameterControl::HostedParameterControl (juce::AudioProcessorParameter& parameterIn)
    : parameter (parameterIn)
{
    nameLabel.setText (parameter.getName (longestText), juce::dontSendNotification);
    nameLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (nameLabel);

    // A stepped parameter moves in its steps; the rest glide.
    const auto steps = parameter.getNumSteps();
    // A parameter counts as stepped only with more than one step and not the default count JUCE
    // gives continuous parameters; 5 steps give an interval of 0.25, so the slider stops at 0,
    // 0.25, 0.5, 0.75 and 1.
    const auto stepped = steps > 1 && steps != juce::AudioProcessor::getDefaultNumParameterSteps();

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 20);
    slider.setRange (0.0, 1.0, stepped ? 1.0 / (steps - 1) : 0.0);
    slider.setDoubleClickReturnValue (true, parameter.getDefaultValue());
    slider.textFromValueFunction = [this] (double value)
    {
        const auto label = parameter.getLabel();
        const auto text = parameter.getText ((float) value, longestText);
        return label.isEmpty() ? text : text + " " + label;
    };
    slider.valueFromTextFunction = [this] (const juce::String& text) { return (double) parameter.getValueForText (text); };
    slider.setValue (parameter.getValue(), juce::dontSendNotification);
    slider.updateText();

    slider.onDragStart = [this]
    {
        dragging = true;
        parameter.beginChangeGesture();
    };
    slider.onValueChange = [this] { sliderMoved(); };
    slider.onDragEnd = [this]
    {
        dragging = false;
        parameter.endChangeGesture();
    };
    addAndMakeVisible (slider);

    parameter.addListener (this);
}

HostedParameterControl::~HostedParameterControl()
{
    parameter.removeListener (this);
}

void HostedParameterControl::resized()
{
    auto bounds = getLocalBounds();
    nameLabel.setBounds (bounds.removeFromLeft (nameWidth));
    slider.setBounds (bounds);
}

void HostedParameterControl::sliderMoved()
{
    const auto value = (float) slider.getValue();

    // A drag is one edit; a click, the wheel, a typed value or a double click are one each.
    if (dragging)
    {
        parameter.setValueNotifyingHost (value);
        return;
    }

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

void HostedParameterControl::showLatestValue()
{
    // While dragging, the exchange is skipped, so the pending flag survives and a change noted
    // during the drag shows on the first tick after it ends.
    if (dragging || ! valuePending.exchange (false, std::memory_order_acquire))
        return;

    slider.setValue (latestValue.load (std::memory_order_relaxed), juce::dontSendNotification);
}

void HostedParameterControl::parameterValueChanged (int, float newValue)
{
    latestValue.store (newValue, std::memory_order_relaxed);
    // The release store pairs with the acquire exchange in showLatestValue, so a reader that sees
    // the flag also sees this value.
    valuePending.store (true, std::memory_order_release);
}

} // namespace velmarin
