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
    /** How long the checker may take to open a plug-in before it is stopped. */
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
        notRun          // the checker is missing or could not be started
    };

    /** Whether the report is whole as the checker writes it: the checker ended with status 0, and
        the report's last line is the end line.
    */
    static bool isWhole (const PluginCheckProcess::Result&);

    static Verdict judge (const PluginCheckProcess::Result&);

    /** Why a check that did not report kept the plug-in out, in the caller's words: Words has
        crashed (signal), timedOut(), quit (exit status) and notRun(). status is the ending's
        signal or exit status. Nothing for reported.
    */
    template <typename Words>
    static auto explain (Verdict verdict, int status, const Words& words) -> decltype (words.notRun())
    {
        switch (verdict)
        {
            case Verdict::crashed:      return words.crashed (status);
            case Verdict::timedOut:     return words.timedOut();
            case Verdict::quit:         return words.quit (status);
            case Verdict::notRun:       return words.notRun();
            case Verdict::reported:     break;
        }

        return {};
    }
};

} // namespace velmarin
