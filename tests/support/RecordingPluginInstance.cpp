#include "tests/support/RecordingPluginInstance.h"

#include "tests/support/PlainHostedParameter.h"

namespace velmarin::test
{

RecordingPluginInstance::RecordingPluginInstance (juce::String nameIn, Journal& journalIn, bool producesMidiIn, Process processIn)
    : AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      name (std::move (nameIn)),
      journal (journalIn),
      producesMidiOutput (producesMidiIn),
      process (std::move (processIn))
{
    lastReceivedMidi.reserve (8192);
}

RecordingPluginInstance::~RecordingPluginInstance()
{
    journal.calls.push_back (name + " deleted");
}

void RecordingPluginInstance::addTestParameters (int count)
{
    for (int i = 0; i < count; ++i)
        addHostedParameter (std::make_unique<PlainHostedParameter> ("p" + juce::String (getParameters().size())));
}

void RecordingPluginInstance::fillInPluginDescription (juce::PluginDescription& description) const
{
    description.name = name;
    description.pluginFormatName = "Recording";
    description.isInstrument = true;
}

void RecordingPluginInstance::prepareToPlay (double sampleRate, int blockSize)
{
    journal.calls.push_back (name + " prepare " + juce::String (sampleRate) + " " + juce::String (blockSize));
}

void RecordingPluginInstance::releaseResources()
{
    journal.calls.push_back (name + " release");
}

void RecordingPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // No allocation here: the reserved vector only grows past 8192 events.
    lastReceivedMidi.clear();

    for (const auto metadata : midi)
        lastReceivedMidi.emplace_back (metadata.samplePosition, metadata.getMessage());

    ++processedBlocks;

    if (process)
        process (buffer, midi);
}

} // namespace velmarin::test
