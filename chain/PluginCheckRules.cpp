#include "chain/PluginCheckRules.h"

namespace velmarin
{

bool PluginCheckRules::isWhole (const PluginCheckProcess::Result& result)
{
    const std::string end (endLine);
    const auto& report = result.report;

    if (result.ending != PluginCheckProcess::Ending::finished || report.size() < end.size())
        return false;

    const auto endStart = report.size() - end.size();

    // A whole line: the report's only one, or one after a line break.
    return report.compare (endStart, end.size(), end) == 0 && (endStart == 0 || report[endStart - 1] == '\n');
}

PluginCheckRules::Verdict PluginCheckRules::judge (const PluginCheckProcess::Result& result)
{
    switch (result.ending)
    {
        case PluginCheckProcess::Ending::notStarted:    return Verdict::notRun;
        case PluginCheckProcess::Ending::crashed:       return Verdict::crashed;
        case PluginCheckProcess::Ending::timedOut:      return Verdict::timedOut;
        case PluginCheckProcess::Ending::exited:
        case PluginCheckProcess::Ending::finished:      break;
    }

    // A plug-in that ended the process first, even with status 0, left the report unfinished.
    return isWhole (result) ? Verdict::reported : Verdict::quit;
}

} // namespace velmarin
