/*
 * A stereo hosted plug-in that does next to nothing. As a synth it clears the buffer; as a MIDI
 * plug-in it leaves audio and MIDI as they came. Its state is a byte block filled at construction
 * and copied in and out whole.
 */
#include "bench/BenchPluginInstance.h"

#include "tests/support/PlainHostedParameter.h"

namespace velmarin::bench
{

BenchPluginInstance::BenchPluginInstance (bool isMidiPlugin, int numParameters, size_t stateBytes)
    : juce::AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      midiPlugin (isMidiPlugin)
{
    // Parameters are named p0, p1 and so on, up to numParameters minus one.
    for (auto i = 0; i < numParameters; ++i)
        addHostedParameter (std::make_unique<test::PlainHostedParameter> ("p" + juce::String (i)));

    state.setSize (stateBytes);
    // The fixed seed gives every instance of a given state size the same bytes.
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
