#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmarin::host
{

/** Tries a plug-in on its own before it goes into one of Velmarin's slots, to say in plain words
    why it would not load there, for the reasons and in the order Velmarin's own loading has:
    missing, crashing, hanging or ending the process while it is opened (found by Velmarin's
    plug-in check, in a child process), no VST 2 or VST3 plug-in Velmarin can read, Velmarin
    itself, not an instrument, unable to start, or, for the MIDI slot, without MIDI output.
*/
class SlotPluginCheck final
{
public:
    enum class Slot
    {
        midi,
        synth
    };

    struct Problem
    {
        /** A few words that follow "did not load: ". */
        std::string reason;

        /** Refused for what the plug-in is rather than unavailable for now. Velmarin keeps an
            unavailable plug-in in the project for when it is back, and drops a refused one.
        */
        bool refused = false;
    };

    /** "MIDI plug-in" or "synth plug-in". */
    static std::string describe (Slot slot);

    /** Why the plug-in at path cannot fill the slot, or nothing when nothing speaks against it.
        The plug-in is the one of that name in the file, or without a name the file's first that
        fits the slot, as Velmarin chooses. The file enters this process only after the checker
        (Velmarin's velmarin-check) has opened it safely. The instance and its library are gone
        again when this returns.
    */
    static std::optional<Problem> findProblem (const std::string& path, Slot slot, const std::string& checker,
                                               const std::string& pluginName = {});

    /** Whether the text names an LV2 plug-in by its URI rather than a file by its path. */
    static bool isPluginUri (const std::string& text);

    /** One plug-in of a file and the slots it fits. */
    struct Listed
    {
        std::string name;

        /** How Velmarin is told which plug-in of the file this is: an LV2 plug-in's URI, a VST3
            plug-in's name when its file holds several; empty when the file alone says it.
        */
        std::string choice;
        bool fitsSynthSlot = false, fitsMidiSlot = false;

        /** For a plug-in that fits neither slot, why. */
        std::string whyNeither;
    };

    /** The plug-ins of the file in its order, and which slots each fits; or the problem that
        keeps the file out. Checked by the checker first, as findProblem does.
    */
    static std::optional<Problem> listPlugins (const std::string& path, const std::string& checker, std::vector<Listed>& listed);
};

} // namespace velmarin::host
