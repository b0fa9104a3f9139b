#include "chain/ChainStateDocument.h"
#include "tests/support/LoadingFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace velmarin::test
{

namespace
{
    juce::MemoryBlock viewModeBlock (int mode)
    {
        juce::XmlElement document (ChainStateDocument::rootTag());
        document.setAttribute (ChainStateDocument::viewMode(), mode);
        juce::MemoryBlock block;
        ChainStateDocument::write (document, block);
        return block;
    }

    // A host's state thread: both phases, then gone, leaving the editor work posted.
    void restoreOnAThreadOfItsOwn (VelmarinAudioProcessor& processor, int mode)
    {
        std::thread host ([&processor, block = viewModeBlock (mode)]
        {
            processor.restorePluginChain (block.getData(), (int) block.getSize());
            processor.setStateInformation (block.getData(), (int) block.getSize());
        });
        host.join();
    }

    int savedViewMode (VelmarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto document = ChainStateDocument::read (block.getData(), (int) block.getSize());
        return document != nullptr ? document->getIntAttribute (ChainStateDocument::viewMode(), -1) : -1;
    }

    void deliverPendingMessages()
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });

        while (! *delivered)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

//==============================================================================
// Restores on other threads leave their editor work to the message thread. However late that
// work runs, the view mode last asked for, by a restore or by a click, is the one shown and saved.
struct ViewModeRace
{
    const char* name;
    int restoredFirst;
    int thenRestored;      // -1: no second restore
    int thenClicked;       // -1: no click
    int expected;
};

class LatestViewMode : public ::testing::TestWithParam<ViewModeRace> {};

TEST_P (LatestViewMode, WinsBeforeAndAfterTheEditorWorkRuns)
{
    const auto& race = GetParam();
    VelmarinAudioProcessor processor;

    restoreOnAThreadOfItsOwn (processor, race.restoredFirst);

    if (race.thenRestored >= 0)
        restoreOnAThreadOfItsOwn (processor, race.thenRestored);

    if (race.thenClicked >= 0)
        processor.setViewMode (race.thenClicked);

    EXPECT_EQ (savedViewMode (processor), race.expected) << "saved before the posted editor work ran";

    deliverPendingMessages();

    EXPECT_EQ ((int) processor.getViewModeValue().getValue(), race.expected);
    EXPECT_EQ (savedViewMode (processor), race.expected);
}

INSTANTIATE_TEST_SUITE_P (Rows, LatestViewMode, ::testing::Values (
    ViewModeRace { "oneRestore", 2, -1, -1, 2 },
    ViewModeRace { "twoRestores", 1, 2, -1, 2 },
    ViewModeRace { "twoRestoresBackToTheFirstMode", 2, 0, -1, 0 },
    ViewModeRace { "clickAfterARestore", 1, -1, 2, 2 },
    ViewModeRace { "clickAfterTwoRestores", 2, 1, 0, 0 }),
    [] (const auto& info) { return std::string (info.param.name); });

// Two hosts' threads restoring at once: whichever asks last wins, and nothing races.
TEST (ChainThreads, ConcurrentRestoresSaveAModeOneOfThemRestored)
{
    for (int round = 0; round < 300; ++round)
    {
        VelmarinAudioProcessor processor;
        const auto first = viewModeBlock (1), second = viewModeBlock (2);

        std::thread a ([&] { processor.setStateInformation (first.getData(), (int) first.getSize()); });
        std::thread b ([&] { processor.setStateInformation (second.getData(), (int) second.getSize()); });
        const auto savedDuring = savedViewMode (processor);
        a.join();
        b.join();

        const auto saved = savedViewMode (processor);
        ASSERT_TRUE (saved == 1 || saved == 2) << "round " << round;
        ASSERT_TRUE (savedDuring >= 0 && savedDuring <= 2) << "round " << round;

        deliverPendingMessages();
        ASSERT_EQ ((int) processor.getViewModeValue().getValue(), saved) << "round " << round;
    }
}

//==============================================================================
// The host prepares the processor on its own thread while the editor installs a plug-in on the
// message thread: the two take turns over the slot, and the slot ends ready at the host's rate.
TEST (ChainThreads, PrepareToPlayWhileInstallPluginRuns)
{
    for (int round = 0; round < 200; ++round)
    {
        LoadingFixture fixture;
        auto& processor = *fixture.processor;
        std::atomic<bool> installed { false };

        std::thread host ([&]
        {
            for (int call = 0; ! installed || call < 2; ++call)
                processor.prepareToPlay (call % 2 == 0 ? 44100.0 : 48000.0, call % 2 == 0 ? 256 : 512);

            processor.prepareToPlay (48000.0, 512);
        });

        processor.installPlugin (processor.synthSlot, LoadingFixture::vst2 ("ExampleSynth"));
        installed = true;
        host.join();

        ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts.front().message;
        ASSERT_TRUE (processor.synthSlot.isReady()) << "round " << round;
        ASSERT_EQ (processor.synthSlot.preparedSampleRate, 48000.0) << "round " << round;
        ASSERT_EQ (processor.synthSlot.preparedBlockSize, 512) << "round " << round;
    }
}

} // namespace velmarin::test
