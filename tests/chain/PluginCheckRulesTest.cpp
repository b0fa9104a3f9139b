/*
 * Tests the rules for a plug-in checker. PluginCheckRules::judge turns a checker run's ending,
 * status and report into a Verdict, and isWhole must agree with it. explain turns a Verdict and a
 * figure into a message through a words object. findStartProblem sorts a failed start by its errno
 * and by the checker file on disk. Each group is a table of cases run as a parameterized gtest
 * suite, one test per row.
 */
#include "chain/PluginCheckRules.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <csignal>

namespace velmarin::test
{

namespace
{
    using Ending = PluginCheckProcess::Ending;
    using Verdict = PluginCheckRules::Verdict;

    // One row of the judging table: the name becomes the test's name, and ending, status and
    // report make the Result to judge.
    struct VerdictCase
    {
        const char* name;
        Ending ending;
        int status;
        const char* report;
        Verdict verdict;
    };

    // Only the report as the checker writes it, from a checker that then exited cleanly, is whole.
    const VerdictCase verdictCases[] {
        { "noPluginReport",             Ending::finished,   0,       "end\n",                      Verdict::reported },
        { "pluginReport",               Ending::finished,   0,       "name=Synth\nmidiOutput=0\nend\n", Verdict::reported },
        { "emptyReport",                Ending::finished,   0,       "",                           Verdict::quit },
        { "reportWithoutItsEnd",        Ending::finished,   0,       "name=Synth\n",               Verdict::quit },
        { "endWithoutItsLineBreak",     Ending::finished,   0,       "name=Synth\nend",            Verdict::quit },
        { "linesAfterTheEnd",           Ending::finished,   0,       "end\nname=Synth\n",          Verdict::quit },
        { "blankLineAfterTheEnd",       Ending::finished,   0,       "end\n\n",                    Verdict::quit },
        { "endOnlyAsAWordsEnding",      Ending::finished,   0,       "name=Legend\n",              Verdict::quit },
        { "wholeReportThenAnExit",      Ending::exited,     3,       "end\n",                      Verdict::quit },
        { "crash",                      Ending::crashed,    SIGSEGV, "end\n",                      Verdict::crashed },
        { "timeOut",                    Ending::timedOut,   0,       "",                           Verdict::timedOut },
        { "checkerNotStarted",          Ending::notStarted, 0,       "",                           Verdict::notRun },
        // The host collected the checker: only the report can tell that it finished.
        { "collectedByTheHostWhole",    Ending::unknown,    0,       "name=Synth\nend\n",          Verdict::reported },
        { "collectedByTheHostPartly",   Ending::unknown,    0,       "name=Synth\n",               Verdict::stopped },
        { "collectedByTheHostSilent",   Ending::unknown,    0,       "",                           Verdict::stopped },
    };

    // Words that show which figure each message was given.
    struct TaggingWords
    {
        // Each method echoes its arguments, so a message shows which figure explain passed to
        // which verdict: a crash and a quit given 11 must read "crashed 11" and "quit 11".
        std::string crashed (int signal) const     { return "crashed " + std::to_string (signal); }
        // This one takes no figure, so its text comes from timeLimitSeconds; the expected
        // "timedOut 10" holds only while that limit is 10.
        std::string timedOut() const               { return "timedOut " + std::to_string (PluginCheckRules::timeLimitSeconds); }
        std::string quit (int status) const        { return "quit " + std::to_string (status); }
        std::string stopped() const                { return "stopped"; }

        // The problem is written as its enum number, followed by the checker path and the error.
        std::string notRun (const PluginCheckRules::StartFailure& failure) const
        {
            return "notRun " + std::to_string ((int) failure.problem) + " " + failure.checker + " " + std::to_string (failure.error);
        }
    };
}

class PluginCheckVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P (PluginCheckVerdicts, FollowTheEndingAndTheWholeReport)
{
    const auto& param = GetParam();
    // Only ending, status and report go in, so any verdict can depend on nothing else.
    const PluginCheckProcess::Result result { param.ending, param.status, param.report };

    EXPECT_EQ (PluginCheckRules::judge (result), param.verdict);
    // isWhole must be true exactly for the rows judged reported, and false for every other
    // verdict.
    EXPECT_EQ (PluginCheckRules::isWhole (result), param.verdict == Verdict::reported);
}

// The lambda gives each instance its row's name, so the names in the tables must be unique and
// usable as gtest names.
INSTANTIATE_TEST_SUITE_P (Cases, PluginCheckVerdicts, ::testing::ValuesIn (verdictCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PluginCheckMessages, EachVerdictGetsItsWordsAndFigure)
{
    // The same figure, 11, is passed for every verdict, so each expected text shows whether
    // explain uses it. A reported verdict must produce no message at all.
    const std::pair<Verdict, std::string> expected[] {
        { Verdict::crashed, "crashed 11" },
        { Verdict::timedOut, "timedOut 10" },
        { Verdict::quit, "quit 11" },
        { Verdict::stopped, "stopped" },
        // 11 is EAGAIN, the process limit.
        { Verdict::notRun, "notRun " + std::to_string ((int) PluginCheckRules::StartProblem::outOfResources) + " /nowhere/velmarin-check 11" },
        { Verdict::reported, "" },
    };

    // Streaming the verdict's number labels a failure with its row.
    for (const auto& [verdict, message] : expected)
        EXPECT_EQ (PluginCheckRules::explain (verdict, 11, "/nowhere/velmarin-check", TaggingWords()), message) << (int) verdict;
}

//==============================================================================
struct StartProblemCase
{
    const char* name;
    int error;
    // Builds the checker path inside the test's folder, making the file first where needed.
    // findStartProblem checks the disk as well as the errno, so the file must exist before it is
    // called.
    juce::String (*makeChecker) (const juce::File& folder);
    PluginCheckRules::StartProblem problem;
};

namespace
{
    // Writes a minimal shell script and sets its execute bit as asked, so that one existing file
    // can stand for both an executable and a non-executable checker.
    juce::String checkerWithPermissions (const juce::File& folder, bool executable)
    {
        const auto checker = folder.getChildFile ("velmarin-check");
        checker.replaceWithText ("#!/bin/sh\n");
        checker.setExecutePermission (executable);
        return checker.getFullPathName();
    }

    // The same errno may lead to different problems. EACCES is missing for a folder but
    // notExecutable for a file without its bit. EMFILE and EAGAIN are both outOfResources. ENOEXEC
    // is other even though the file can be run.
    const StartProblemCase startProblemCases[] {
        { "missingChecker",     ENOENT,  [] (const juce::File& folder) { return folder.getChildFile ("velmarin-check").getFullPathName(); },
                                 PluginCheckRules::StartProblem::missing },
        { "checkerIsAFolder",   EACCES,  [] (const juce::File& folder) { return folder.getFullPathName(); },
                                 PluginCheckRules::StartProblem::missing },
        { "noExecutionBit",     EACCES,  [] (const juce::File& folder) { return checkerWithPermissions (folder, false); },
                                 PluginCheckRules::StartProblem::notExecutable },
        { "descriptorLimit",    EMFILE,  [] (const juce::File& folder) { return checkerWithPermissions (folder, true); },
                                 PluginCheckRules::StartProblem::outOfResources },
        { "processLimit",       EAGAIN,  [] (const juce::File& folder) { return checkerWithPermissions (folder, true); },
                                 PluginCheckRules::StartProblem::outOfResources },
        { "brokenChecker",      ENOEXEC, [] (const juce::File& folder) { return checkerWithPermissions (folder, true); },
                                 PluginCheckRules::StartProblem::other },
    };
}

class CheckerStartProblems : public ::testing::TestWithParam<StartProblemCase> {};

// What helps depends on why: an installation to mend, or a limit to wait for.
TEST_P (CheckerStartProblems, FollowTheErrorAndTheFile)
{
    // The temporary path is turned into a directory so that each row builds its checker in an
    // empty folder of its own.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto checker = GetParam().makeChecker (folder.getFile()).toStdString();

    // The row's error is passed as given, since no process is started here, so only the
    // classification is under test.
    EXPECT_EQ (PluginCheckRules::findStartProblem (GetParam().error, checker), GetParam().problem);
    folder.getFile().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerStartProblems, ::testing::ValuesIn (startProblemCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
