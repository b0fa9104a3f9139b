/*
 * Implements the recording double. Prepare, release and destruction append lines to the shared
 * journal, and the state calls copy bytes out or in. processBlock copies the incoming MIDI before
 * running the optional Process callback. Prepare and both state calls run inside a CallUnderWay,
 * which counts overlaps and can stretch each call.
 */
#include "tests/support/RecordingPluginInstance.h"

#include "tests/support/PlainHostedParameter.h"

#include <thread>

namespace velmarin::test
{

// Scoped guard around one prepare or state call; it holds callsUnderWay raised for the call's
// whole length.
struct RecordingPluginInstance::CallUnderWay
{
    explicit CallUnderWay (RecordingPluginInstance& ownerIn) : owner (ownerIn)
    {
        // fetch_add returns the count before this call, so when two calls run together, the second
        // sees 1 and counts one overlap.
        if (owner.callsUnderWay.fetch_add (1) > 0)
            ++owner.overlappingCalls;

        // The sleep comes after counting and inside the guarded span, so any call that starts
        // meanwhile sees this one under way.
        if (owner.callLength.count() > 0)
            std::this_thread::sleep_for (owner.callLength);
    }

    ~CallUnderWay() { --owner.callsUnderWay; }

    RecordingPluginInstance& owner;
};

RecordingPluginInstance::RecordingPluginInstance (juce::String nameIn, Journal& journalIn, bool producesMidiIn, Process processIn)
    : AudioPluginInstance (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                            .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      name (std::move (nameIn)),
      journal (journalIn),
      producesMidiOutput (producesMidiIn),
      process (std::move (processIn))
{
    // With this reserve, processBlock's copies allocate nothing up to 8192 events.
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
    const CallUnderWay call (*this);
    journal.calls.push_back (name + " prepare " + juce::String (sampleRate) + " " + juce::String (blockSize));
}

void RecordingPluginInstance::getStateInformation (juce::MemoryBlock& destination)
{
    const CallUnderWay call (*this);
    destination.replaceAll (stateToSave.getData(), stateToSave.getSize());
}

void RecordingPluginInstance::setStateInformation (const void* data, int size)
{
    const CallUnderWay call (*this);
    // Each state is copied and kept in arrival order.
    receivedStates.emplace_back (data, (size_t) size);
}

void RecordingPluginInstance::releaseResources()
{
    // Release is not guarded, so it never counts as an overlap.
    journal.calls.push_back (name + " release");
}

void RecordingPluginInstance::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // No allocation here: the reserved vector only grows past 8192 events.
    lastReceivedMidi.clear();

    // Recorded before process runs, so the record shows the MIDI as received.
    for (const auto metadata : midi)
        lastReceivedMidi.emplace_back (metadata.samplePosition, metadata.getMessage());

    ++processedBlocks;

    // An empty std::function is skipped.
    if (process)
        process (buffer, midi);
}

} // namespace velmarin::test
