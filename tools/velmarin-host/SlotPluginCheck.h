#pragma once

#include <string>

namespace velmarin::host
{

/** Tries a plug-in on its own before it goes into one of Velmarin's slots, to say in plain words
    why it would not load there: missing, not a VST3 plug-in, not an instrument, Velmarin itself,
    unable to start, or, for the MIDI slot, without MIDI output.
*/
class SlotPluginCheck final
{
public:
    enum class Slot
    {
        midi,
        synth
    };

    /** "MIDI plug-in" or "synth plug-in". */
    static std::string describe (Slot slot);

    /** Why the plug-in at path cannot fill the slot, or an empty string when nothing speaks
        against it. The instance and its module are gone again when this returns.
    */
    static std::string findProblem (const std::string& path, Slot slot);
};

} // namespace velmarin::host
