#include "chain/PluginCheckProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace velmarin
{

namespace
{
    class Pipe final
    {
    public:
        Pipe()                      { ok = pipe2 (ends, O_CLOEXEC) == 0; }
        ~Pipe()                     { closeReadEnd(); closeWriteEnd(); }

        bool isOpen() const         { return ok; }
        int readEnd() const         { return ends[0]; }
        int writeEnd() const        { return ends[1]; }
        void closeReadEnd()         { closeEnd (ends[0]); }
        void closeWriteEnd()        { closeEnd (ends[1]); }

    private:
        static void closeEnd (int& end)
        {
            if (end >= 0)
                close (end);

            end = -1;
        }

        int ends[2] { -1, -1 };
        bool ok = false;
    };

    PluginCheckProcess::Result endingOf (int status, std::string report)
    {
        if (WIFSIGNALED (status))
            return { PluginCheckProcess::Ending::crashed, WTERMSIG (status), std::move (report) };

        const auto exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 0;
        return { exitStatus == 0 ? PluginCheckProcess::Ending::finished : PluginCheckProcess::Ending::exited,
                 exitStatus, std::move (report) };
    }

    using Clock = std::chrono::steady_clock;

    enum class Wait { ended, reapedElsewhere, stillRunning };

    // A checker that closed its report may still hang (a plug-in can close every descriptor it
    // did not open), so even then it gets no longer than the time limit.
    Wait waitUntil (pid_t child, int& status, Clock::time_point deadline)
    {
        for (;;)
        {
            const auto result = waitpid (child, &status, WNOHANG);

            if (result == child)
                return Wait::ended;

            if (result < 0 && errno != EINTR)
                return Wait::reapedElsewhere;

            if (Clock::now() >= deadline)
                return Wait::stillRunning;

            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    bool waitFor (pid_t child, int& status)
    {
        for (;;)
        {
            if (waitpid (child, &status, 0) == child)
                return true;

            if (errno != EINTR)
                return false;
        }
    }
}

// A plain spawn rather than JUCE's ChildProcess or ChildProcessCoordinator: the check must tell
// a crash (and its signal) from an exit, which ChildProcess's exit code cannot; the coordinator's
// worker would need a message loop in both processes and a thread per connection, while a check
// runs synchronously on whatever thread loads the plug-in; posix_spawn does not copy a large
// host's address space as fork() would; and velmarin-host, which has no JUCE, runs the same code.
PluginCheckProcess::Result PluginCheckProcess::run (const std::string& checker, const std::string& pluginPath,
                                                    int timeLimitMilliseconds)
{
    Pipe reportPipe;

    if (! reportPipe.isOpen())
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // The report's descriptor first: a host started with its standard descriptors closed gets
    // them back from pipe2, and opening /dev/null over them must not close the report.
    posix_spawn_file_actions_adddup2 (&actions, reportPipe.writeEnd(), reportDescriptor);
    // The report is the check's one output; what the hosting layer and the plug-in print while
    // they load belongs to no one's terminal or log.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // The loading thread may block signals the checker needs; its own start is a clean one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals;
    sigemptyset (&noSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK);

    char* const arguments[] { const_cast<char*> (checker.c_str()), const_cast<char*> (pluginPath.c_str()), nullptr };
    pid_t child = -1;
    const auto spawned = posix_spawn (&child, checker.c_str(), &actions, &attributes, arguments, environ) == 0;

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    reportPipe.closeWriteEnd();

    if (! spawned)
        return {};

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeLimitMilliseconds);
    std::string report;
    auto endOfReport = false;

    // The report ends when every copy of the pipe's write end is closed: normally when the checker
    // ends, or at the time limit when a plug-in left a process behind that holds it.
    while (! endOfReport)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (remaining <= 0)
            break;

        pollfd readable { reportPipe.readEnd(), POLLIN, 0 };
        const auto ready = poll (&readable, 1, (int) remaining);

        if (ready < 0 && errno != EINTR)
            break;

        if (ready <= 0)
            continue;

        char buffer[4096];
        const auto numRead = read (reportPipe.readEnd(), buffer, sizeof (buffer));

        if (numRead > 0)
            report.append (buffer, (size_t) numRead);
        else if (numRead == 0 || errno != EINTR)
            endOfReport = true;
    }

    int status = 0;

    switch (waitUntil (child, status, deadline))
    {
        case Wait::ended:
            return endingOf (status, std::move (report));
        case Wait::reapedElsewhere:
            // A host that reaps every child itself leaves nothing to wait for; the report tells.
            return { endOfReport ? Ending::finished : Ending::timedOut, 0, std::move (report) };
        case Wait::stillRunning:
            break;
    }

    kill (child, SIGKILL);
    waitFor (child, status);
    return { Ending::timedOut, 0, std::move (report) };
}

} // namespace velmarin
