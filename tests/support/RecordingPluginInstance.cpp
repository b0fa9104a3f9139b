#include "tests/support/RecordingPluginInstance.h"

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

namespace
{
    // What a hosting format gives its instances: a plain parameter with a text identifier.
    class TestParameter final : public juce::AudioPluginInstance::HostedParameter
    {
    public:
        explicit TestParameter (juce::String idIn) : id (std::move (idIn)) {}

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

void RecordingPluginInstance::addTestParameters (int count)
{
    for (int i = 0; i < count; ++i)
        addHostedParameter (std::make_unique<TestParameter> ("p" + juce::String (getParameters().size())));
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
