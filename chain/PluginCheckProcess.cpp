#include "chain/PluginCheckProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

extern char** environ;

namespace velmarin
{

namespace
{
    class Pipe final
    {
    public:
        Pipe()                      { error = pipe2 (ends, O_CLOEXEC) == 0 ? 0 : errno; }
        ~Pipe()                     { closeReadEnd(); closeWriteEnd(); }

        bool isOpen() const         { return error == 0; }
        int getError() const        { return error; }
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
        int error = 0;
    };

    class Descriptor final
    {
    public:
        explicit Descriptor (int descriptorIn) : descriptor (descriptorIn) {}
        ~Descriptor()               { if (descriptor >= 0) close (descriptor); }

        Descriptor (const Descriptor&) = delete;
        Descriptor& operator= (const Descriptor&) = delete;

        bool isOpen() const         { return descriptor >= 0; }
        int get() const             { return descriptor; }

    private:
        int descriptor;
    };

    PluginCheckProcess::Result endingOf (int status, std::string report)
    {
        if (WIFSIGNALED (status))
            return { PluginCheckProcess::Ending::crashed, WTERMSIG (status), std::move (report) };

        const auto exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 0;
        return { exitStatus == 0 ? PluginCheckProcess::Ending::finished : PluginCheckProcess::Ending::exited,
                 exitStatus, std::move (report) };
    }

    // Appends what the pipe holds now; false once every writer has closed it.
    bool readAvailable (int pipe, std::string& report)
    {
        for (;;)
        {
            char buffer[4096];
            const auto numRead = read (pipe, buffer, sizeof (buffer));

            if (numRead > 0)
                report.append (buffer, (size_t) numRead);
            else if (numRead == 0)
                return false;
            else if (errno != EINTR)
                return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }

    // Whether the lines completed since scanned include one that begins a step.
    bool beginsAStep (const std::string& report, std::size_t& scanned)
    {
        const auto prefixLength = std::strlen (PluginCheckProcess::stepPrefix);
        auto began = false;

        for (auto lineEnd = report.find ('\n', scanned); lineEnd != std::string::npos; lineEnd = report.find ('\n', scanned))
        {
            began = began || (lineEnd - scanned >= prefixLength && report.compare (scanned, prefixLength, PluginCheckProcess::stepPrefix) == 0);
            scanned = lineEnd + 1;
        }

        return began;
    }

    // Without a process descriptor (an older kernel), whether the checker has ended, without
    // collecting it: until then its process group stays its own.
    bool hasEnded (pid_t child)
    {
        siginfo_t info {};

        if (waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == child;

        // ECHILD: the host collected it already.
        return errno != EINTR;
    }

    // Nothing when the host collected it first: one that ignores SIGCHLD or reaps every child.
    std::optional<int> collect (pid_t child)
    {
        for (;;)
        {
            int status = 0;

            if (waitpid (child, &status, 0) == child)
                return status;

            if (errno != EINTR)
                return std::nullopt;
        }
    }

    using Clock = std::chrono::steady_clock;

    constexpr int pollingMilliseconds = 5;
}

// A plain spawn rather than JUCE's ChildProcess or ChildProcessCoordinator: the check must tell
// a crash (and its signal) from an exit, which ChildProcess's exit code cannot; the coordinator's
// worker would need a message loop in both processes and a thread per connection, while a check
// runs synchronously on whatever thread loads the plug-in; posix_spawn does not copy a large
// host's address space as fork() would; and velmarin-host, which has no JUCE, runs the same code.
PluginCheckProcess::Result PluginCheckProcess::run (const std::string& checker, const std::string& pluginPath,
                                                    int timeLimitMilliseconds, const std::vector<std::string>& furtherArguments)
{
    Pipe reportPipe;

    if (! reportPipe.isOpen())
        return { Ending::notStarted, reportPipe.getError(), {} };

    // Only this end: reading what is there never waits, while the checker writes as usual.
    fcntl (reportPipe.readEnd(), F_SETFL, fcntl (reportPipe.readEnd(), F_GETFL) | O_NONBLOCK);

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
    // The host's own files, sockets and pipes are none of the checker's business, nor of a
    // helper that a plug-in starts from it.
    posix_spawn_file_actions_addclosefrom_np (&actions, reportDescriptor + 1);

    // The loading thread may block signals the checker needs, and the host may ignore some
    // (SIGCHLD, SIGPIPE); the checker starts clean, in a process group that holds whatever it
    // starts, so that all of it ends with the check.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> arguments { const_cast<char*> (checker.c_str()), const_cast<char*> (pluginPath.c_str()) };

    for (const auto& argument : furtherArguments)
        arguments.push_back (const_cast<char*> (argument.c_str()));

    arguments.push_back (nullptr);
    pid_t child = -1;
    const auto error = posix_spawn (&child, checker.c_str(), &actions, &attributes, arguments.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    reportPipe.closeWriteEnd();

    if (error != 0)
        return { Ending::notStarted, error, {} };

    // Says when the checker has ended, without collecting it; without one (an older kernel) the
    // wait looks again every few milliseconds. The system call itself, as glibc's declaration of
    // pidfd_open is not usable from C++ in every version.
    const Descriptor endNotice ((int) syscall (SYS_pidfd_open, child, 0));

    const auto timeLimit = std::chrono::milliseconds (timeLimitMilliseconds);
    auto deadline = Clock::now() + timeLimit;
    std::string report;
    std::size_t scanned = 0;
    auto reportOpen = true;
    auto ended = false;

    // The check is over when the checker is: a helper that a plug-in started may hold the
    // report's pipe open for as long as it runs.
    while (! ended)
    {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

        if (remaining <= 0)
            break;

        pollfd watched[2] {};
        nfds_t numWatched = 0;

        if (reportOpen)
            watched[numWatched++] = { reportPipe.readEnd(), POLLIN, 0 };

        if (endNotice.isOpen())
            watched[numWatched++] = { endNotice.get(), POLLIN, 0 };

        const auto timeout = endNotice.isOpen() ? remaining : std::min<decltype (remaining)> (remaining, pollingMilliseconds);

        if (poll (watched, numWatched, (int) timeout) < 0 && errno != EINTR)
            break;

        if (reportOpen)
        {
            reportOpen = readAvailable (reportPipe.readEnd(), report);

            if (beginsAStep (report, scanned))
                deadline = Clock::now() + timeLimit;
        }

        ended = endNotice.isOpen() ? (watched[numWatched - 1].revents & POLLIN) != 0 : hasEnded (child);
    }

    // What it wrote just before it ended.
    if (ended)
        readAvailable (reportPipe.readEnd(), report);
    else
        kill (child, SIGKILL);

    // The group's ID stays taken until the checker is collected, so this reaches only what it
    // started (unless the host collected it first, when the group is most likely empty too).
    killpg (child, SIGKILL);
    const auto status = collect (child);

    if (! ended)
        return { Ending::timedOut, 0, std::move (report) };

    if (! status)
        return { Ending::unknown, 0, std::move (report) };

    return endingOf (*status, std::move (report));
}

} // namespace velmarin
