#include "processor/VelmarinAudioProcessor.h"

#include "processor/ProcessorIds.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

AutomationSlotParameter* VelmarinAudioProcessor::getAutomationSlot (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) automationSlots.size()) ? automationSlots[(size_t) index] : nullptr;
}

void VelmarinAudioProcessor::bindAutomationSlots()
{
    if (automationSlots.empty())
        return;

    {
        // A restore on the host's thread and a load from the editor may fill the slots at once.
        const juce::ScopedLock sl (slotLock);

        if (midiSlot.instance == nullptr || synthSlot.instance == nullptr || automationSlotsBound)
            return;

        automationSlotsBound = true;

        // The positions of the published list: per block three headers, the adopted parameters,
        // spares. The sizes are those a first save fixes, so that the positions are the ones the
        // list gets when the project is next opened without slots.
        int blockStart = 0, candidates = 0, bound = 0;

        for (auto [slot, capacity] : { std::pair (&midiSlot, &midiPluginMaxParams), std::pair (&synthSlot, &synthPluginMaxParams) })
        {
            const auto size = juce::jmax (fixCapacity (*slot, *capacity), 0);
            const auto& hostedParameters = slot->instance->getParameters();
            const auto adopted = juce::jmin (hostedParameters.size(), size);

            for (int i = 0; i < adopted; ++i, ++candidates)
            {
                if (auto* automationSlot = getAutomationSlot (blockStart + 3 + i))
                {
                    automationSlot->bind (*hostedParameters[i]);
                    ++bound;
                }
            }

            blockStart += 3 + size;
        }

        boundSlots.store (bound, std::memory_order_release);
        slotCandidates.store (candidates, std::memory_order_release);
    }

    // The list stays as it is; its titles and values are new.
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
    showSlotNotice();
}

void VelmarinAudioProcessor::showSlotNotice()
{
    const auto candidates = getNumSlotCandidates(), bound = getNumBoundSlots();

    if (bound >= candidates)
        return;

    const auto text = juce::String (bound) + VELMARIN_TEXT (" of ").toString() + juce::String (candidates)
                      + VELMARIN_TEXT (" hosted parameters have an automation slot. Choose more slots in the menu to reach the rest.").toString();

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
