#pragma once

#include <string>
#include <vector>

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
        timedOut,       // a step was still running at the time limit, so it was killed
        unknown,        // it ended, but the host collected how before the check could
        notStarted      // the checker could not be run at all; the status is the system's error number
    };

    struct Result
    {
        Ending ending = Ending::notStarted;

        /** The exit status, the signal number, or for notStarted the error number. */
        int status = 0;

        /** Everything the checker wrote to its report pipe. */
        std::string report;
    };

    /** The checker writes its report to this descriptor. */
    static constexpr int reportDescriptor = 3;

    /** A report line that starts with this begins a step of the check: the checker's own start
        is one step, each step after it (opening the file, creating the plug-in) another, and
        each gets the whole time limit, so that the limit is what a plug-in may take for one
        thing and not for the checker's own work around it.
    */
    static constexpr const char* stepPrefix = "step=";

    /** Runs checker with the plug-in's path and then the further arguments, in a process group of its own
        that sees no descriptor of this process but the report and /dev/null as its standard
        ones. Gives each step at most timeLimitMilliseconds; at the limit, or once the checker
        has ended, whatever it started is ended with it. Blocks the calling thread meanwhile.
    */
    static Result run (const std::string& checker, const std::string& pluginPath, int timeLimitMilliseconds,
                       const std::vector<std::string>& furtherArguments = {});
};

} // namespace velmarin
