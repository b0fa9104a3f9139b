#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmarin
{

/** The user's choice of automation slots, kept per user in Corvanta/Velmarin.settings in the
    user's configuration folder ($XDG_CONFIG_HOME, else ~/.config; a JUCE properties file in XML)
    under the key automationSlots, so that a script can set it too: a number of slots, 0 for none
    (the hosted plug-ins' own parameters), or "automatic", which is also what an absent key or an
    unreadable value means.
*/
class AutomationSettings final
{
public:
    /** The slot counts the editor offers, after "automatic" and "off". */
    static constexpr int offeredSlotCounts[] { 128, 512, 2048 };

    /** The number of slots an automatic choice gives in a host that reads the list once. */
    static constexpr int automaticSlotCount = 512;

    /** The most slots a settings file can ask for. */
    static constexpr int maximumSlotCount = 4096;

    /** What readSlotCount() and writeSlotCount() use for the automatic choice. */
    static constexpr int automatic = -1;

    /** The number of slots the user chose for new instances, 0 for none, or automatic. */
    static int readSlotCount();

    /** Stores a number or automatic for instances created from now on. False when the file
        cannot be written.
    */
    static bool writeSlotCount (int slotCount);

    /** The number of slots a new instance publishes in a host, for the given choice. */
    static int slotCountInHost (int chosenSlotCount, bool hostReadsParameterListAgain) noexcept;

    static juce::File getFile();
};

} // namespace velmarin
