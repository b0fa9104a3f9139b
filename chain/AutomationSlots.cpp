#include "processor/VelmarinAudioProcessor.h"

#include "chain/ChainStateDocument.h"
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
    if (automationSlots.empty() || midiSlot.instance == nullptr || synthSlot.instance == nullptr
        || automationSlotsBound.exchange (true))
        return;

    // The sizes a first save would fix, so that the positions are those the published list gets
    // when the project is next opened without slots.
    for (auto [slot, capacity] : { std::pair (&midiSlot, &midiPluginMaxParams), std::pair (&synthSlot, &synthPluginMaxParams) })
        if (*capacity == 0)
            *capacity = juce::jmin (slot->instance->getParameters().size() + 16, ChainStateDocument::maximumCapacity);

    // The positions of the published list: per block three headers, the adopted parameters, spares.
    int blockStart = 0, candidates = 0, bound = 0;

    for (auto [instance, capacity] : { std::pair (midiSlot.instance.get(), midiPluginMaxParams),
                                       std::pair (synthSlot.instance.get(), synthPluginMaxParams) })
    {
        const auto& hostedParameters = instance->getParameters();
        const auto adopted = juce::jmin (hostedParameters.size(), juce::jmax (capacity, 0));

        for (int i = 0; i < adopted; ++i, ++candidates)
        {
            if (auto* slot = getAutomationSlot (blockStart + 3 + i))
            {
                slot->bind (*hostedParameters[i]);
                ++bound;
            }
        }

        blockStart += 3 + juce::jmax (capacity, 0);
    }

    boundSlots.store (bound, std::memory_order_release);
    slotCandidates.store (candidates, std::memory_order_release);

    // The list stays as it is; its titles and values are new.
    updateHostDisplay (ChangeDetails().withParameterInfoChanged (true));
    showSlotNotice();
}

void VelmarinAudioProcessor::showSlotNotice()
{
    const auto candidates = getNumSlotCandidates(), bound = getNumBoundSlots();

    const auto text = bound < candidates
                          ? juce::String (bound) + VELMARIN_TEXT (" of ").toString() + juce::String (candidates)
                                + VELMARIN_TEXT (" hosted parameters have an automation slot. Choose more slots in the menu to reach the rest.").toString()
                          : juce::String();

    // The state tree belongs to the message thread; a host may restore from any.
    auto apply = [processor = weakThis, text]
    {
        if (auto* self = processor.get())
            if (text.isNotEmpty())
                self->uiState.setProperty (ids::noticeText(), text, nullptr);
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (std::move (apply));
}

} // namespace velmarin
