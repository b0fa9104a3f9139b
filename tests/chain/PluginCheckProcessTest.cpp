#include "chain/PluginCheckProcess.h"
#include "chain/PluginCheckRules.h"
#include "tests/support/HelperProcesses.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace velmarin::test
{

namespace
{
    struct CheckerCase
    {
        const char* name;
        const char* script;
        PluginCheckProcess::Ending ending;
        int status;
        const char* report;
    };

    // Stand-ins for the checker, each ending the way a plug-in can make the real one end.
    const CheckerCase checkerCases[] {
        { "reportsAndFinishes",     "echo end >&3",                   PluginCheckProcess::Ending::finished, 0,       "end\n" },
        { "exitsWithAStatus",       "echo partial >&3; exit 4",       PluginCheckProcess::Ending::exited,   4,       "partial\n" },
        { "crashes",                "kill -SEGV $$",                  PluginCheckProcess::Ending::crashed,  SIGSEGV, "" },
        { "hangsWithItsReportOpen", "exec sleep 60",                  PluginCheckProcess::Ending::timedOut, 0,       "" },
        // A plug-in may close every descriptor it did not open, the report's included, and then hang.
        { "closesItsReportAndHangs", "exec 3>&-; exec sleep 60",           PluginCheckProcess::Ending::timedOut, 0,       "" },
        // The limit is for each step, not for the whole check: here two steps of 0.7 s.
        { "takesTwoStepsWithinTheLimitEach", "echo step=open >&3; sleep 0.7; echo step=create >&3; sleep 0.7; echo end >&3",
                                                                      PluginCheckProcess::Ending::finished, 0,       "step=open\nstep=create\nend\n" },
        // A step begins when its line is whole, and the time limit runs from there.
        { "stepBeginsWithItsLineBreak", "printf step=open >&3; sleep 0.7; echo >&3; exec sleep 60",
                                                                      PluginCheckProcess::Ending::timedOut, 0,       "step=open\n" },
    };

    juce::File writeScript (const juce::TemporaryFile& file, const juce::String& body)
    {
        file.getFile().replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.getFile().setExecutePermission (true);
        return file.getFile();
    }

    // As a host that ignores SIGCHLD: the system collects every child as it ends.
    struct ScopedChildrenReapedByTheSystem
    {
        ScopedChildrenReapedByTheSystem()   { previous = std::signal (SIGCHLD, SIG_IGN); }
        ~ScopedChildrenReapedByTheSystem()  { std::signal (SIGCHLD, previous); }

        void (*previous) (int) = SIG_DFL;
    };
}

class CheckerEndings : public ::testing::TestWithParam<CheckerCase> {};

TEST_P (CheckerEndings, AreToldApartWithinTheTimeLimit)
{
    const juce::TemporaryFile script (".sh");
    const auto result = PluginCheckProcess::run (writeScript (script, GetParam().script).getFullPathName().toStdString(), "/dev/null", 1000);

    EXPECT_EQ (result.ending, GetParam().ending);
    EXPECT_EQ (result.status, GetParam().status);
    EXPECT_EQ (result.report, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerEndings, ::testing::ValuesIn (checkerCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct ReapedCase
{
    const char* name;
    const char* script;
    const char* report;
    PluginCheckRules::Verdict verdict;
};

class CheckerEndingsInAHostThatReapsEveryChild : public ::testing::TestWithParam<ReapedCase> {};

// Such a host leaves no exit status to read: the report alone tells whether the checker finished,
// and a checker that ended without finishing it is not said to have quit with status 0.
TEST_P (CheckerEndingsInAHostThatReapsEveryChild, AreToldByTheReport)
{
    const juce::TemporaryFile script (".sh");
    const auto checker = writeScript (script, GetParam().script).getFullPathName().toStdString();
    const ScopedChildrenReapedByTheSystem reaped;

    const auto result = PluginCheckProcess::run (checker, "/dev/null", 2000);

    EXPECT_EQ (result.report, GetParam().report);
    EXPECT_EQ (PluginCheckRules::judge (result), GetParam().verdict);
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerEndingsInAHostThatReapsEveryChild, ::testing::Values (
    ReapedCase { "finishes",            "echo end >&3",                     "end\n",        PluginCheckRules::Verdict::reported },
    ReapedCase { "crashes",             "echo name=Synth >&3; kill -SEGV $$", "name=Synth\n", PluginCheckRules::Verdict::stopped },
    ReapedCase { "quitsWithStatusZero", "echo name=Synth >&3; exit 0",       "name=Synth\n", PluginCheckRules::Verdict::stopped }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// A host holds files, sockets and pipes that are none of the checker's business, and whatever the
// checker starts belongs to its check alone.
TEST (PluginCheckProcess, TheCheckerSeesOnlyItsOwnDescriptorsInAProcessGroupOfItsOwn)
{
    // A descriptor of the host's that is not closed on exec, far above the checker's own.
    const auto opened = open ("/dev/null", O_RDONLY);
    const auto hostFile = fcntl (opened, F_DUPFD, 200);
    close (opened);
    ASSERT_GE (hostFile, 200);

    const juce::TemporaryFile script (".sh");
    writeScript (script, "[ -e /proc/$$/fd/" + juce::String (hostFile) + " ] && echo inherited >&3\n"
                         "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo ownGroup >&3\n"
                         "echo end >&3");

    const auto result = PluginCheckProcess::run (script.getFile().getFullPathName().toStdString(), "/dev/null", 2000);
    close (hostFile);

    EXPECT_EQ (result.ending, PluginCheckProcess::Ending::finished);
    EXPECT_EQ (result.report, "ownGroup\nend\n");
}

TEST (PluginCheckProcess, EndsWithTheCheckerAndLeavesNothingRunning)
{
    // A helper, as a plug-in may start one, that holds the report's pipe as long as it runs.
    const juce::TemporaryFile script (".sh");
    writeScript (script, "sleep 30 &\necho helper=$! >&3\necho end >&3");

    const auto result = PluginCheckProcess::run (script.getFile().getFullPathName().toStdString(), "/dev/null", 3000);

    EXPECT_EQ (result.ending, PluginCheckProcess::Ending::finished);
    const auto helper = (pid_t) juce::String (result.report).fromFirstOccurrenceOf ("helper=", false, false).getIntValue();
    ASSERT_GT (helper, 0);
    EXPECT_TRUE (endsSoon (helper)) << "the helper of the check is still running";
    kill (helper, SIGKILL);
}

// Running out of descriptors is not an installation problem, and says so.
TEST (PluginCheckProcess, ACheckerThatCannotStartForWantOfDescriptorsSaysSo)
{
    rlimit limits {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &limits), 0);
    const auto lowestFree = open ("/dev/null", O_RDONLY);
    ASSERT_GE (lowestFree, 0);
    close (lowestFree);

    auto exhausted = limits;
    exhausted.rlim_cur = (rlim_t) lowestFree;
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &exhausted), 0);
    const auto result = PluginCheckProcess::run ("/bin/true", "/dev/null", 1000);
    setrlimit (RLIMIT_NOFILE, &limits);

    EXPECT_EQ (result.ending, PluginCheckProcess::Ending::notStarted);
    EXPECT_EQ (result.status, EMFILE);
    EXPECT_EQ (PluginCheckRules::findStartProblem (result.status, "/bin/true"), PluginCheckRules::StartProblem::outOfResources);
}

} // namespace velmarin::test
