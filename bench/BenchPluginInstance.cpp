#include "bench/BenchPluginInstance.h"

namespace velmarin::bench
{
namespace
{
    class BenchParameter final : public juce::AudioPluginInstance::HostedParameter
    {
    public:
        explicit BenchParameter (int index) : id ("p" + juce::String (index)) {}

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
}

BenchPluginInstance::BenchPluginInstance (bool isMidiPlugin, int numParameters, size_t stateBytes)
    : juce::AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      midiPlugin (isMidiPlugin)
{
    for (auto i = 0; i < numParameters; ++i)
        addHostedParameter (std::make_unique<BenchParameter> (i));

    state.setSize (stateBytes);
    juce::Random random (42);

    for (size_t i = 0; i < stateBytes; ++i)
        static_cast<char*> (state.getData())[i] = (char) random.nextInt (256);
}

void BenchPluginInstance::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = getName();
    description.pluginFormatName = "Internal";
    description.isInstrument = ! midiPlugin;
    description.numInputChannels = 2;
    description.numOutputChannels = 2;
}

const juce::String BenchPluginInstance::getName() const
{
    return midiPlugin ? "Bench MIDI" : "Bench Synth";
}

void BenchPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (! midiPlugin)
        buffer.clear();
}

void BenchPluginInstance::getStateInformation (juce::MemoryBlock& destination)
{
    destination = state;
}

void BenchPluginInstance::setStateInformation (const void* data, int size)
{
    state.replaceAll (data, (size_t) size);
}

} // namespace velmarin::bench
