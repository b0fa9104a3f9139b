#pragma once

#include <string>

namespace velmarin
{

/** Runs the plug-in checker on one plug-in file in a child process and collects what it wrote,
    or how it ended without writing it.

    Free of JUCE, so that velmarin-host runs the check exactly as the plug-in does.
*/
class PluginCheckProcess final
{
public:
    enum class Ending
    {
        finished,       // exited with status 0
        exited,         // exited with another status
        crashed,        // ended by a signal
        timedOut,       // still running at the time limit, so it was killed
        notStarted      // the checker could not be run at all
    };

    struct Result
    {
        Ending ending = Ending::notStarted;

        /** The exit status or the signal number. */
        int status = 0;

        /** Everything the checker wrote to its report pipe. */
        std::string report;
    };

    /** The checker writes its report to this descriptor. */
    static constexpr int reportDescriptor = 3;

    /** Runs checker with the plug-in's path as its one argument and waits at most
        timeLimitMilliseconds for it to end. Blocks the calling thread meanwhile.
    */
    static Result run (const std::string& checker, const std::string& pluginPath, int timeLimitMilliseconds);
};

} // namespace velmarin
