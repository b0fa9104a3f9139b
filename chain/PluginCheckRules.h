#pragma once

#include "chain/PluginCheckProcess.h"

#include <string>

namespace velmarin
{

/** How a plug-in check is judged, the same way by the plug-in and by velmarin-host: how long the
    checker may take, when its report is whole, and which message each way of ending calls for.

    Free of JUCE, as velmarin-host is.
*/
class PluginCheckRules final
{
public:
    /** How long each step of the check may take before the checker is stopped: its own start,
        opening the plug-in's file, creating the plug-in.
    */
    static constexpr int timeLimitSeconds = 10;

    /** The line that ends the checker's report, written once the check is done. */
    static constexpr const char* endLine = "end\n";

    /** What the way a check ended says about the plug-in. */
    enum class Verdict
    {
        reported,       // the checker finished and its report is whole: the report tells the rest
        crashed,        // opening the plug-in ended the checker with a signal
        timedOut,       // it did not answer within the time limit
        quit,           // it ended the checker's process before the report was whole
        stopped,        // the checker ended before the report was whole, and the host collected how
        notRun          // the checker is missing or could not be started
    };

    /** Why the checker could not be started, and so what would help. */
    enum class StartProblem
    {
        missing,            // no file where the checker belongs: the installation is incomplete
        notExecutable,      // the file lacks its permission to run
        onNoexecDrive,      // the drive it is on does not let programs run
        outOfResources,     // the process is at its limit of open files or the system's of processes
        other
    };

    struct StartFailure
    {
        StartProblem problem;
        std::string checker;

        /** The system's error number. */
        int error;
    };

    /** Why checker could not be started with this error number, from the error and the file. */
    static StartProblem findStartProblem (int error, const std::string& checker);

    /** Whether the report is whole as the checker writes it: the checker ended with status 0 (or
        ended, when the host collected how), and the report's last line is the end line.
    */
    static bool isWhole (const PluginCheckProcess::Result&);

    static Verdict judge (const PluginCheckProcess::Result&);

    /** Why a check that did not report kept the plug-in out, in the caller's words: Words has
        crashed (signal), timedOut(), quit (exit status), stopped() and notRun (StartFailure).
        status is the ending's signal, exit status or error number; checker the checker's path.
        Nothing for reported.
    */
    template <typename Words>
    static auto explain (Verdict verdict, int status, const std::string& checker, const Words& words) -> decltype (words.stopped())
    {
        switch (verdict)
        {
            case Verdict::crashed:      return words.crashed (status);
            case Verdict::timedOut:     return words.timedOut();
            case Verdict::quit:         return words.quit (status);
            case Verdict::stopped:      return words.stopped();
            case Verdict::notRun:       return words.notRun (StartFailure { findStartProblem (status, checker), checker, status });
            case Verdict::reported:     break;
        }

        return {};
    }
};

} // namespace velmarin
