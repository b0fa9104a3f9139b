#pragma once

#include "chain/PluginCheckRules.h"

#include <optional>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

/** Opens a plug-in file in a child process before it ever enters the host's process, so that a
    file that crashes, hangs or ends its process while it is opened costs a message rather than
    the host's session. The checker (velmarin-check) ships beside the plug-in's module and
    describes and creates the plug-in the way the loading would; the loading then creates it once,
    from the description the check reported. What the file alone decides (it works, or it crashes)
    is cached per file (PluginCheckCache); everything else is checked again at the next load.
*/
class PluginCheck final
{
public:
    /** Which plug-in of a file to check: the one of this name, or without one the first that fits
        the slot.
    */
    struct Choice
    {
        bool forMidiSlot = false;
        juce::String pluginName;
    };

    /** One plug-in a file holds, as the check lists it: its name, what a project records to name
        it (Choice::pluginName), and whether it may fill each slot as far as its description tells
        (for the MIDI slot it must also produce MIDI, which only creating it shows).
    */
    struct ListedPlugin
    {
        juce::String name, choice;
        bool mayFillSynthSlot = false, mayFillMidiSlot = false;
    };

    struct Result
    {
        /** How the check ended; the rest is known only when it reported. */
        PluginCheckRules::Verdict verdict = PluginCheckRules::Verdict::notRun;

        /** The signal for a crash, the exit status for a quit, the error number when the checker
            could not run.
        */
        int status = 0;

        /** The checker that was run, for a message when it could not run. */
        juce::String checker;

        /** The file was replaced while it was checked, or the report was about another file: nothing
            of what the check found holds for the file now, and it is not loaded.
        */
        bool fileChanged = false;

        /** Every plug-in the file holds, in its order. */
        std::vector<ListedPlugin> pluginsInFile;

        /** Whether the report described the chosen plug-in; created too unless creationError says
            why not. Not when the file holds no plug-in of the name chosen.
        */
        bool foundPlugin = false;
        juce::PluginDescription description;

        /** An LV2 plug-in of the MIDI-plug-in class, which the MIDI slot takes too. */
        bool isMidiPlugin = false;

        /** Whether the checker's instance produced MIDI, and the format's text when it could not
            create one.
        */
        bool producesMidi = false;
        juce::String creationError;
        bool created = false;
    };

    /** Checks the chosen plug-in of the file, or answers from the cache when the same choice of
        the same file was checked before by the same checker. A caller that comes while the same
        check is running waits for it. Blocks for as long as the check takes, at most
        PluginCheckRules' time limit for each of its steps. Never call it on the audio thread.
    */
    static Result check (const juce::File& plugin, const Choice& choice);

    /** The plug-ins the file holds as an earlier check of the file as it is now listed them, for
        any choice; nothing when no such check is cached. Never runs the checker.
    */
    static std::optional<std::vector<ListedPlugin>> findListed (const juce::File& plugin);

    /** The arguments that tell the checker the choice, after the file. */
    static std::vector<std::string> argumentsFor (const Choice& choice);

    /** The checker in the folder of the module that holds this code, unless one was set. */
    static juce::File getCheckerFile();

    /** For processes that hold this code outside the plug-in's bundle: tests and benchmarks. */
    static void setCheckerFile (const juce::File& checker);
};

} // namespace velmarin
