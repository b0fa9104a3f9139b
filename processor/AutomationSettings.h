#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmarin
{

/** The user's choice of automation slots, kept per user in Corvanta/Velmarin.settings in the
    user's configuration folder ($XDG_CONFIG_HOME, else ~/.config; a JUCE properties file in XML)
    under the key automationSlots, so that a script can set it too. Absent or 0 means off.
*/
class AutomationSettings final
{
public:
    /** The slot counts the editor offers, after "off". */
    static constexpr int offeredSlotCounts[] { 128, 512, 2048 };

    /** The most slots a settings file can ask for. */
    static constexpr int maximumSlotCount = 4096;

    /** The number of slots new instances publish; 0 when the setting is off or unreadable. */
    static int readSlotCount();

    /** Stores the number for instances created from now on. False when the file cannot be written. */
    static bool writeSlotCount (int slotCount);

    static juce::File getFile();
};

} // namespace velmarin
