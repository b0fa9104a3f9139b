#include "chain/PluginCheckProcess.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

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
    };
}

class CheckerEndings : public ::testing::TestWithParam<CheckerCase> {};

TEST_P (CheckerEndings, AreToldApartWithinTheTimeLimit)
{
    const juce::TemporaryFile script (".sh");
    ASSERT_TRUE (script.getFile().replaceWithText (juce::String ("#!/bin/sh\n") + GetParam().script + "\n", false, false, "\n"));
    ASSERT_TRUE (script.getFile().setExecutePermission (true));

    const auto result = PluginCheckProcess::run (script.getFile().getFullPathName().toStdString(), "/dev/null", 1000);

    EXPECT_EQ (result.ending, GetParam().ending);
    EXPECT_EQ (result.status, GetParam().status);
    EXPECT_EQ (result.report, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P (Cases, CheckerEndings, ::testing::ValuesIn (checkerCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
