#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin::test
{

/** What a hosting format gives its instances: a plain parameter with a text identifier, which
    is also its name. In-process hosted plug-ins of the tests and the benchmarks carry these.
*/
class PlainHostedParameter final : public juce::AudioPluginInstance::HostedParameter
{
public:
    explicit PlainHostedParameter (juce::String idIn) : id (std::move (idIn)) {}

    juce::String getParameterID() const override                    { return id; }
    float getValue() const override                                 { return value; }
    void setValue (float newValue) override                         { value = newValue; }
    float getDefaultValue() const override                          { return 0.5f; }
    juce::String getName (int maximumLength) const override         { return id.substring (0, maximumLength); }
    juce::String getLabel() const override                          { return {}; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }

private:
    juce::String id;
    float value = 0.5f;
};

} // namespace velmarin::test
