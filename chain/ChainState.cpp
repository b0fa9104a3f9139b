#include "processor/VelmarinAudioProcessor.h"

#include "chain/ChainStateDocument.h"
#include "editor/VelmarinAudioProcessorEditor.h"
#include "processor/ProcessorIds.h"

namespace velmarin
{

namespace
{
    // A restore may arrive while the slots are already filled (a preset, an undo). A document that
    // names another plug-in for a slot must not hand that plug-in's state to the one in the slot.
    bool namesAnotherPlugin (const juce::String& namedPath, const juce::String& namedPlugin, const HostedSlot& slot)
    {
        // Another plug-in of the same file is another plug-in.
        if (namedPlugin.isNotEmpty() && slot.pluginName.isNotEmpty() && namedPlugin != slot.pluginName)
            return true;

        if (namedPath.isEmpty() || namedPath == slot.pluginPath)
            return false;

        return juce::File::createFileWithoutCheckingPath (namedPath).getFileName()
               != juce::File::createFileWithoutCheckingPath (slot.pluginPath).getFileName();
    }
}

int VelmarinAudioProcessor::fixCapacity (HostedSlot& slot, std::atomic<int>& capacity)
{
    // The first save fixes the block's size for the life of the project.
    const auto firstSize = ParameterLayout::firstSaveSize (slot.getOfferedParameters().size());
    auto current = 0;
    return capacity.compare_exchange_strong (current, firstSize) ? firstSize : current;
}

void VelmarinAudioProcessor::writeSlot (juce::XmlElement& document, HostedSlot& slot, std::atomic<int>& capacity,
                                        const juce::Identifier& dataAttribute, const juce::Identifier& fileAttribute,
                                        const juce::Identifier& capacityAttribute, const juce::Identifier& pluginAttribute)
{
    // Never a slot half filled by a load or a restore on another thread, and never the plug-in's
    // state while it is being prepared or given a state.
    const ScopedSlotLock sl (*this);

    const auto writesProjectState = slot.missingPluginPath.isNotEmpty() && (slot.instance == nullptr || slot.awaitsRestoredState);

    if (writesProjectState)
    {
        document.setAttribute (dataAttribute, slot.missingPluginState);
        document.setAttribute (fileAttribute, slot.missingPluginPath);
        document.setAttribute (capacityAttribute, slot.instance != nullptr ? fixCapacity (slot, capacity) : capacity.load());

        if (slot.missingPluginName.isNotEmpty())
            document.setAttribute (pluginAttribute, slot.missingPluginName);
    }
    else if (slot.instance != nullptr)
    {
        juce::MemoryBlock pluginState;
        slot.instance->getStateInformation (pluginState);
        document.setAttribute (dataAttribute, pluginState.toBase64Encoding());
        document.setAttribute (fileAttribute, slot.pluginPath);
        document.setAttribute (capacityAttribute, fixCapacity (slot, capacity));

        // Only a file that holds several plug-ins needs to say which.
        if (slot.pluginName.isNotEmpty())
            document.setAttribute (pluginAttribute, slot.pluginName);
    }
    else if (const auto size = capacity.load(); size > 0)
    {
        // A slot that holds nothing, after a refused plug-in, keeps the project's block size, so
        // that a plug-in chosen later does not move the other block's automation.
        document.setAttribute (capacityAttribute, size);
    }
}

void VelmarinAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    using Doc = ChainStateDocument;
    juce::XmlElement document (Doc::rootTag());

    // Hosts save from worker threads too (autosave); the state tree belongs to the message thread.
    document.setAttribute (Doc::viewMode(), getSavedViewMode());

    writeSlot (document, midiSlot, midiPluginMaxParams, Doc::midiData(), Doc::midiFile(), Doc::midiCapacity(), Doc::midiPlugin());
    writeSlot (document, synthSlot, synthPluginMaxParams, Doc::synthData(), Doc::synthFile(), Doc::synthCapacity(), Doc::synthPlugin());

    Doc::write (document, destData);
}

void VelmarinAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    using Doc = ChainStateDocument;
    const auto document = Doc::read (data, sizeInBytes);

    if (document == nullptr)
        return;

    const auto mode = Doc::parseInteger (document->getStringAttribute (Doc::viewMode()));

    const std::tuple<HostedSlot*, juce::Identifier, juce::Identifier, juce::Identifier> slots[] {
        { &midiSlot, Doc::midiData(), Doc::midiFile(), Doc::midiPlugin() },
        { &synthSlot, Doc::synthData(), Doc::synthFile(), Doc::synthPlugin() },
    };

    for (const auto& [slot, dataAttribute, fileAttribute, pluginAttribute] : slots)
    {
        // A save on another thread must not ask the plug-in for its state halfway through this.
        const ScopedSlotLock sl (*this);

        if (slot->instance == nullptr)
            continue;

        if (! namesAnotherPlugin (document->getStringAttribute (fileAttribute), document->getStringAttribute (pluginAttribute), *slot))
        {
            const auto pluginState = Doc::decodeState (document->getStringAttribute (dataAttribute));
            slot->instance->setStateInformation (pluginState.getData(), (int) pluginState.getSize());
        }

        // From now on the instance's own state is the one to save.
        if (std::exchange (slot->awaitsRestoredState, false))
        {
            slot->missingPluginPath.clear();
            slot->missingPluginName.clear();
            slot->missingPluginState.clear();
        }
    }

    prepareSlot (midiSlot);
    prepareSlot (synthSlot);

    applyRestoredViewMode (mode == 2 || mode == 1 ? mode : 0);
}

void VelmarinAudioProcessor::applyRestoredViewMode (int mode)
{
    // Saves write this request from now on. The state tree and the editor belong to the message
    // thread, and a host may restore from any; a click or a restore that comes later wins.
    const auto generation = requestViewMode (mode);

    auto apply = [processor = weakThis, mode, generation]
    {
        auto* self = processor.get();

        if (self == nullptr)
            return;

        if (self->isLatestViewModeRequest (generation))
            self->uiState.setProperty (ids::columnMode(), mode, nullptr);

        if (self->mainEditor == nullptr)
            return;

        for (auto* slot : { &self->midiSlot, &self->synthSlot })
            if (slot->isReady() && slot->editor == nullptr && self->mainEditor != nullptr)
                slot->editor = slot->instance->createEditor();

        if (self->mainEditor != nullptr)
            self->mainEditor->resized();
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        apply();
        return;
    }

    juce::MessageManager::callAsync (std::move (apply));
}

} // namespace velmarin
