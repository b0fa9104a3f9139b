#include "chain/PluginCheckRules.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace velmarin
{

PluginCheckRules::StartProblem PluginCheckRules::findStartProblem (int error, const std::string& checker)
{
    // Limits first: they pass, so the file is not to blame.
    if (error == EMFILE || error == ENFILE || error == EAGAIN || error == ENOMEM)
        return StartProblem::outOfResources;

    struct stat file {};

    if (stat (checker.c_str(), &file) != 0 || ! S_ISREG (file.st_mode))
        return StartProblem::missing;

    if (access (checker.c_str(), X_OK) != 0)
        return StartProblem::notExecutable;

    struct statvfs drive {};

    if (statvfs (checker.c_str(), &drive) == 0 && (drive.f_flag & ST_NOEXEC) != 0)
        return StartProblem::onNoexecDrive;

    return StartProblem::other;
}

bool PluginCheckRules::isWhole (const PluginCheckProcess::Result& result)
{
    const std::string end (endLine);
    const auto& report = result.report;
    const auto ended = result.ending == PluginCheckProcess::Ending::finished || result.ending == PluginCheckProcess::Ending::unknown;

    if (! ended || report.size() < end.size())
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
        // The checker writes the end line as the last thing before it exits, so a whole report
        // tells that it finished; without one, it is not known whether it crashed or quit.
        case PluginCheckProcess::Ending::unknown:       return isWhole (result) ? Verdict::reported : Verdict::stopped;
        case PluginCheckProcess::Ending::exited:
        case PluginCheckProcess::Ending::finished:      break;
    }

    // A plug-in that ended the process first, even with status 0, left the report unfinished.
    return isWhole (result) ? Verdict::reported : Verdict::quit;
}

} // namespace velmarin
