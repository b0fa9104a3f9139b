#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

/** A one-line message on a translucent yellow band; it follows the Value it is given. */
class MessageComponent final : public juce::Component,
                               public juce::Value::Listener
{
public:
    /** Shows messageToShow through var::toString and repaints whenever it changes. */
    explicit MessageComponent (const juce::Value& messageToShow);
    ~MessageComponent() override;

    void paint (juce::Graphics&) override;
    void valueChanged (juce::Value&) override;

private:
    juce::Value message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageComponent)
};

} // namespace velmarin
