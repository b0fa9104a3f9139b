#include "chain/PluginCheckRules.h"

#include <gtest/gtest.h>

#include <csignal>

namespace velmarin::test
{

namespace
{
    using Ending = PluginCheckProcess::Ending;
    using Verdict = PluginCheckRules::Verdict;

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
    };

    // Words that show which figure each message was given.
    struct TaggingWords
    {
        std::string crashed (int signal) const     { return "crashed " + std::to_string (signal); }
        std::string timedOut() const               { return "timedOut " + std::to_string (PluginCheckRules::timeLimitSeconds); }
        std::string quit (int status) const        { return "quit " + std::to_string (status); }
        std::string notRun() const                 { return "notRun"; }
    };
}

class PluginCheckVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P (PluginCheckVerdicts, FollowTheEndingAndTheWholeReport)
{
    const auto& param = GetParam();
    const PluginCheckProcess::Result result { param.ending, param.status, param.report };

    EXPECT_EQ (PluginCheckRules::judge (result), param.verdict);
    EXPECT_EQ (PluginCheckRules::isWhole (result), param.verdict == Verdict::reported);
}

INSTANTIATE_TEST_SUITE_P (Cases, PluginCheckVerdicts, ::testing::ValuesIn (verdictCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PluginCheckMessages, EachVerdictGetsItsWordsAndFigure)
{
    const std::pair<Verdict, std::string> expected[] {
        { Verdict::crashed, "crashed 11" },
        { Verdict::timedOut, "timedOut 10" },
        { Verdict::quit, "quit 11" },
        { Verdict::notRun, "notRun" },
        { Verdict::reported, "" },
    };

    for (const auto& [verdict, message] : expected)
        EXPECT_EQ (PluginCheckRules::explain (verdict, 11, TaggingWords()), message) << (int) verdict;
}

} // namespace velmarin::test
