#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

/** Which plug-ins may fill which slot, judged the same way by the check and by the loading, and
    how a project names a plug-in within its file.

    Both slots take instruments; the MIDI slot also takes LV2 plug-ins of the MIDI-plug-in class.
    For the MIDI slot a plug-in must also produce MIDI, which shows only once it is created.
*/
class PluginFit final
{
public:
    /** Whether the description may fill the slot, as far as the description tells. */
    static bool mayFill (const juce::PluginDescription& description, bool midiSlot);

    /** An LV2 plug-in whose class is the MIDI-plug-in class (a MIDI filter, chorder, arpeggiator). */
    static bool isMidiPlugin (const juce::PluginDescription& description);

    static bool isLv2 (const juce::PluginDescription& description);

    /** What a project records to find the plug-in in its file again: an LV2 plug-in's URI, any
        other plug-in's name.
    */
    static juce::String choiceOf (const juce::PluginDescription& description);
};

} // namespace velmarin
