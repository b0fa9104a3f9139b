#include "panels/MessageComponent.h"

namespace velmarin
{

MessageComponent::MessageComponent (const juce::Value& messageToShow)
    : message (messageToShow)
{
    message.addListener (this);
}

MessageComponent::~MessageComponent()
{
    message.removeListener (this);
}

void MessageComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::yellow.withAlpha ((juce::uint8) 0xe6));

    g.setColour (juce::Colours::black);
    g.setFont (14.0f);

    // One line, cut with an ellipsis rather than wrapped; with no vertical flag it is centred in the band.
    const juce::Rectangle<float> textArea (10.0f,
                                           0.0f,
                                           (float) juce::jmax (getWidth() - 20, 0),
                                           (float) juce::jmax (getHeight(), 0));
    g.drawText (message.toString(), textArea, juce::Justification::left, true);
}

void MessageComponent::valueChanged (juce::Value&)
{
    repaint();
}

} // namespace velmarin
