#include "chain/ChainStateDocument.h"
#include "processor/VelmarinAudioProcessor.h"
#include "tests/support/RecordingPluginInstance.h"

#include <cstddef>
#include <cstdint>
#include <limits>

// Both restore phases and a save, on whatever bytes a host might hand back. The slots hold
// recording doubles, so the paths in a document are never loaded and every input runs fast;
// loading real plug-ins is covered by the regular tests.
namespace
{
    void fillSlot (velmarin::HostedSlot& slot, const juce::String& name, velmarin::test::RecordingPluginInstance::Journal& journal,
                   int numParameters)
    {
        auto instance = std::make_unique<velmarin::test::RecordingPluginInstance> (name, journal, true);
        instance->addTestParameters (numParameters);
        slot.instance = std::move (instance);
        slot.pluginPath = "/plugins/" + name + ".vst3";
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The framework stays up for the whole run; the fuzzing thread is its message thread.
    static const juce::ScopedJuceInitialiser_GUI initialiser;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace velmarin;

    const auto sizeInBytes = (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max());

    test::RecordingPluginInstance::Journal journal;
    VelmarinAudioProcessor processor;
    processor.showLoadFailure = [] (const juce::String&, const juce::String&) {};
    processor.showNotice = [] (const juce::String&, const juce::String&) {};
    fillSlot (processor.midiSlot, "Arp", journal, 3);
    fillSlot (processor.synthSlot, "Synth", journal, 5);

    processor.restorePluginChain (data, sizeInBytes);
    processor.setStateInformation (data, sizeInBytes);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // What the plug-in writes it must read back, with the same capacities.
    if (ChainStateDocument::read (saved.getData(), (int) saved.getSize()) == nullptr)
        __builtin_trap();

    if (processor.midiPluginMaxParams < 0 || processor.midiPluginMaxParams > ChainStateDocument::maximumCapacity
        || processor.synthPluginMaxParams < 0 || processor.synthPluginMaxParams > ChainStateDocument::maximumCapacity)
        __builtin_trap();

    return 0;
}
