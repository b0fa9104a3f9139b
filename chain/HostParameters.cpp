#include "processor/VelmarinAudioProcessor.h"

#include "chain/ChainStateDocument.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    std::unique_ptr<juce::AudioParameterBool> makeMarker (const juce::String& identifier, const juce::String& name)
    {
        return std::make_unique<juce::AudioParameterBool> (juce::ParameterID (identifier), name, true);
    }
}

void VelmarinAudioProcessor::loadFromDocument (HostedSlot& slot, const juce::XmlElement& document, const juce::Identifier& pluginAttribute,
                                               const juce::Identifier& fileAttribute, const juce::Identifier& dataAttribute)
{
    const auto path = document.getStringAttribute (fileAttribute);
    const auto name = document.getStringAttribute (pluginAttribute);
    const auto state = document.getStringAttribute (dataAttribute);
    const auto result = loadPluginIntoSlot (slot, path, name, true);

    // Until the second phase hands the new instance the project's state, saves keep writing it.
    if (result == LoadResult::loaded)
        return;

    // Saves on other threads copy these texts.
    const ScopedSlotLock sl (*this);

    // A plug-in that is missing for now (an unmounted drive, another machine) stays in the
    // project; one refused for what it is would only be refused again on every open.
    const auto missing = slot.instance == nullptr && path.isNotEmpty() && result != LoadResult::refused;
    slot.missingPluginPath = missing ? path : juce::String();
    slot.missingPluginName = missing ? name : juce::String();
    slot.missingPluginState = missing ? state : juce::String();
}

void VelmarinAudioProcessor::publishBlock (HostedSlot& slot, const ParameterLayout& layout, ParameterLayout::Block block)
{
    const auto pluginName = slot.instance->getName();
    const auto isMidiBlock = block == ParameterLayout::midiBlock;

    if (isMidiBlock)
    {
        addParameter (makeMarker (VELMARIN_TEXT ("MidiHeaderA"), VELMARIN_TEXT ("MIDI plug-in")).release());
        addParameter (makeMarker (VELMARIN_TEXT ("MidiHeaderB").toString() + pluginName,
                                  VELMARIN_TEXT ("MIDI: ").toString() + pluginName).release());
        addParameter (makeMarker (VELMARIN_TEXT ("-p1-"), VELMARIN_TEXT ("MIDI parameters")).release());
    }
    else
    {
        addParameter (makeMarker (VELMARIN_TEXT ("SynthHeaderA"), VELMARIN_TEXT ("Synth plug-in")).release());
        addParameter (makeMarker (VELMARIN_TEXT ("SynthHeaderB").toString() + pluginName,
                                  VELMARIN_TEXT ("Synth: ").toString() + pluginName).release());
        addParameter (makeMarker (VELMARIN_TEXT ("SynthHeaderC"), VELMARIN_TEXT ("Synth parameters")).release());
    }

    const auto& offered = slot.getOfferedParameters();
    const auto numOffered = offered.size();

    for (int i = 0; i < layout.getNumAdopted (block, numOffered); ++i)
        adoptHostedParameter (&offered.getParameter (i), offered.getIndexInPlugin (i));

    const auto sparePrefix = isMidiBlock ? VELMARIN_TEXT ("MidiSpare").toString() : VELMARIN_TEXT ("SynthSpare").toString();
    const auto spareName = isMidiBlock ? VELMARIN_TEXT ("MIDI spare").toString() : VELMARIN_TEXT ("Synth spare").toString();

    for (int j = 0; j < layout.getNumSpares (block, numOffered); ++j)
        addParameter (makeMarker (sparePrefix + juce::String (j), spareName).release());

    jassert (getParameters().size() == layout.getBlockStart (block) + ParameterLayout::headersPerBlock + layout.getBlockSize (block));
}

bool VelmarinAudioProcessor::restorePluginChain (const void* data, int sizeInBytes)
{
    using Doc = ChainStateDocument;
    const auto document = Doc::read (data, sizeInBytes);

    if (document == nullptr)
        return false;

    // Once the parameters are published or slots are bound, the blocks keep the size they were
    // built with for the instance's life, so that the next save and the next project load put
    // every parameter where automation expects it, whatever a later restore says.
    {
        // Under the slot lock, where a load from the editor fixes them too.
        const ScopedSlotLock sl (*this);

        if (! blockSizesFixed.load (std::memory_order_acquire))
        {
            midiPluginMaxParams = Doc::parseCapacity (document->getStringAttribute (Doc::midiCapacity()));
            synthPluginMaxParams = Doc::parseCapacity (document->getStringAttribute (Doc::synthCapacity()));
        }

        // The checks and creations ahead may take seconds; meanwhile a save names each plug-in
        // the project names with the project's state, as for a missing one.
        for (auto [slot, pluginAttribute, fileAttribute, dataAttribute] :
                 { std::tuple (&midiSlot, Doc::midiPlugin(), Doc::midiFile(), Doc::midiData()),
                   std::tuple (&synthSlot, Doc::synthPlugin(), Doc::synthFile(), Doc::synthData()) })
        {
            const auto path = document->getStringAttribute (fileAttribute);

            if (slot->instance == nullptr && path.isNotEmpty())
            {
                slot->missingPluginPath = path;
                slot->missingPluginName = document->getStringAttribute (pluginAttribute);
                slot->missingPluginState = document->getStringAttribute (dataAttribute);
            }
        }
    }

    loadFromDocument (midiSlot, *document, Doc::midiPlugin(), Doc::midiFile(), Doc::midiData());
    loadFromDocument (synthSlot, *document, Doc::synthPlugin(), Doc::synthFile(), Doc::synthData());

    // With automation slots the list is complete from the start and never changes.
    if (! automationSlots.empty())
    {
        bindAutomationSlots (true);
        return false;
    }

    // The editor may be filling an empty slot on the message thread meanwhile: the slots are
    // looked at, and published, as they are under the slot lock.
    const ScopedSlotLock sl (*this);

    if (midiSlot.instance == nullptr || synthSlot.instance == nullptr || hostParametersCreated)
        return false;

    const ParameterLayout layout (midiPluginMaxParams, synthPluginMaxParams);
    publishBlock (midiSlot, layout, ParameterLayout::midiBlock);
    publishBlock (synthSlot, layout, ParameterLayout::synthBlock);
    hostParametersCreated = true;
    blockSizesFixed.store (true, std::memory_order_release);
    return true;
}

} // namespace velmarin
