#include "processor/VelmarinAudioProcessor.h"

#include "processor/AutomationSettings.h"
#include "processor/KnownHosts.h"
#include "processor/ProcessorIds.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

AutomationSlotParameter* VelmarinAudioProcessor::getAutomationSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) automationSlots.size()) ? automationSlots[(size_t) index] : nullptr;
}

void VelmarinAudioProcessor::createAutomationSlots (int numSlots)
{
    for (int slotNumber = 0; slotNumber < numSlots; ++slotNumber)
    {
        auto slot = std::make_unique<AutomationSlotParameter> (slotNumber);
        automationSlots.push_back (slot.get());
        addParameter (slot.release());
    }
}

void VelmarinAudioProcessor::hostIdentified (const juce::String& hostName)
{
    // The client asks before the host can read a single parameter; a second initialisation
    // must not change a list the host already holds.
    if (hostKnown)
        return;

    hostKnown = true;
    hostReadsListAgain.store (KnownHosts::readsParameterListAgain (hostName), std::memory_order_release);

    if (chosenSlotCount == AutomationSettings::automatic)
        createAutomationSlots (AutomationSettings::slotCountInHost (chosenSlotCount, hostReadsParameterListAgain()));

    // Reopening the project publishes the parameters, but only to a host that reads them again.
    if (automationSlots.empty() && ! hostReadsParameterListAgain())
        setNoticeText (VELMARIN_TEXT ("This host reads a plug-in's parameters only once. To automate the plug-ins, choose automation slots in the main menu and add Velmarin again.").toString());
}

bool VelmarinAudioProcessor::fixSlotLayout()
{
    if (slotLayout.has_value())
        return true;

    // A block's size is the one the project saved, or the one a first save fixes for a plug-in
    // that is here. A plug-in that is missing or was refused keeps its block, so that the
    // other's parameters stay where they were; a slot the project gave no size leaves the places
    // unknown.
    int sizes[2] {};

    for (auto [slot, capacity, block] : { std::tuple (&midiSlot, &midiPluginMaxParams, ParameterLayout::midiBlock),
                                          std::tuple (&synthSlot, &synthPluginMaxParams, ParameterLayout::synthBlock) })
    {
        if (slot->instance != nullptr)
            sizes[block] = fixCapacity (*slot, *capacity);
        else if (capacity->load() > 0)
            sizes[block] = capacity->load();
        else
            return false;
    }

    slotLayout.emplace (sizes[ParameterLayout::midiBlock], sizes[ParameterLayout::synthBlock]);
    blockSizesFixed.store (true, std::memory_order_release);
    return true;
}

void VelmarinAudioProcessor::bindAutomationSlots (bool duringRestore)
{
    if (automationSlots.empty())
        return;

    {
        // A restore on the host's thread and a load from the editor may fill the slots at once.
        const juce::ScopedLock sl (slotLock);

        if (! fixSlotLayout())
            return;

        auto anyBound = false;
        int candidates = 0;

        for (auto [slot, block] : { std::pair (&midiSlot, ParameterLayout::midiBlock), std::pair (&synthSlot, ParameterLayout::synthBlock) })
        {
            if (slot->instance == nullptr)
                continue;

            const auto& offered = slot->getOfferedParameters();
            const auto adopted = slotLayout->getNumAdopted (block, offered.size());
            candidates += adopted;

            if (std::exchange (blockBound[(size_t) block], true))
                continue;

            anyBound = true;

            for (int i = 0; i < adopted; ++i)
                if (auto* automationSlot = getAutomationSlot (slotLayout->getPlaceOf (block, i)))
                    automationSlot->bind (offered.getParameter (i));
        }

        if (! anyBound)
            return;

        const auto bound = (int) std::count_if (automationSlots.begin(), automationSlots.end(),
                                                [] (auto* slot) { return slot->getBoundParameter() != nullptr; });
        boundSlots.store (bound, std::memory_order_release);
        slotCandidates.store (candidates, std::memory_order_release);
    }

    // The list stays as it is; its titles and values are new. During a restore the client asks
    // the host once the hosted plug-ins hold their restored values, on the host's own thread.
    if (duringRestore)
        parameterInfoChangePending.store (true, std::memory_order_release);
    else
        updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));

    showSlotNotice();
}

bool VelmarinAudioProcessor::takeRestoredParameterInfoChange()
{
    return parameterInfoChangePending.exchange (false, std::memory_order_acq_rel);
}

void VelmarinAudioProcessor::showSlotNotice()
{
    const auto candidates = getNumSlotCandidates(), bound = getNumBoundSlots();

    if (bound >= candidates)
        return;

    setNoticeText (juce::String (bound) + VELMARIN_TEXT (" of ").toString() + juce::String (candidates)
                   + VELMARIN_TEXT (" hosted parameters have an automation slot. Choose more slots in the menu to reach the rest.").toString());
}

void VelmarinAudioProcessor::setNoticeText (const juce::String& text)
{
    // The state tree belongs to the message thread; a host may restore from any.
    auto apply = [processor = weakThis, text]
    {
        if (auto* self = processor.get())
            self->uiState.setProperty (ids::noticeText(), text, nullptr);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (std::move (apply));
}

} // namespace velmarin
