#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

/** Opens a plug-in file in a child process before it ever enters the host's process, so that a
    file that crashes, hangs or ends its process while it is opened costs a message rather than
    the host's session. The checker (velmarin-check) ships beside the plug-in's module and
    describes and creates the plug-in the way the loading would; the loading then creates it once,
    from the description the check reported. Results are cached per file (PluginCheckCache).
*/
class PluginCheck final
{
public:
    enum class Outcome
    {
        plugin,         // a plug-in was described; created too unless creationError says why not
        noPlugin,       // the file holds no plug-in that either format can read
        crashed,        // opening it ended the checker with a signal
        timedOut,       // it did not answer within the time limit
        exited,         // it ended the checker's process before the check was done
        notRun          // the checker is missing or could not be started
    };

    struct Result
    {
        Outcome outcome = Outcome::notRun;
        juce::PluginDescription description;

        /** Whether the checker's instance produced MIDI, and the format's text when it could not
            create one.
        */
        bool producesMidi = false;
        juce::String creationError;
        bool created = false;

        /** The exit status for exited. */
        int status = 0;
    };

    /** How long the checker may take to open a plug-in before it is stopped. */
    static constexpr int timeLimitSeconds = 10;

    /** Checks the file, or answers from the cache when the same file was checked before. Blocks
        for as long as the check takes, at most the time limit. Never call it on the audio thread.
    */
    static Result check (const juce::File& plugin);

    /** The checker in the folder of the module that holds this code, unless one was set. */
    static juce::File getCheckerFile();

    /** For processes that hold this code outside the plug-in's bundle: tests and benchmarks. */
    static void setCheckerFile (const juce::File& checker);
};

} // namespace velmarin
