#include "chain/ChainStateDocument.h"
#include "tests/support/ChainFixture.h"
#include "tests/support/LoadingFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

    // Joins a thread while the message thread keeps serving the message manager's lock, as a
    // host's message loop would.
    void joinServingMessages (std::thread& thread, const std::atomic<bool>& finished)
    {
        while (! finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        thread.join();
    }

    // What one save wrote for the synth slot.
    struct SavedSynthSlot
    {
        bool hasFile = false, hasData = false;
        juce::String file, data;
    };

    SavedSynthSlot saveSynthSlot (VelmarinAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto document = ChainStateDocument::read (block.getData(), (int) block.getSize());

        if (document == nullptr)
            return {};

        return { document->hasAttribute (ChainStateDocument::synthFile()),
                 document->hasAttribute (ChainStateDocument::synthData()),
                 document->getStringAttribute (ChainStateDocument::synthFile()),
                 document->getStringAttribute (ChainStateDocument::synthData()) };
    }

    // A host's autosave: saves on a thread of its own until told to stop.
    struct Autosave
    {
        explicit Autosave (VelmarinAudioProcessor& processor)
            : thread ([this, &processor]
              {
                  do
                      saves.push_back (saveSynthSlot (processor));
                  while (! stop);

                  finished = true;
              })
        {
        }

        void finish()
        {
            stop = true;
            joinServingMessages (thread, finished);
        }

        std::atomic<bool> stop { false }, finished { false };
        std::vector<SavedSynthSlot> saves;
        std::thread thread;
    };

    juce::MemoryBlock synthDocument (const juce::String& file, const juce::String& data)
    {
        juce::XmlElement document (ChainStateDocument::rootTag());
        document.setAttribute (ChainStateDocument::synthFile(), file);
        document.setAttribute (ChainStateDocument::synthData(), data);
        juce::MemoryBlock block;
        ChainStateDocument::write (document, block);
        return block;
    }

    juce::MemoryBlock midiDocument (const juce::String& file)
    {
        juce::XmlElement document (ChainStateDocument::rootTag());
        document.setAttribute (ChainStateDocument::midiFile(), file);
        juce::MemoryBlock block;
        ChainStateDocument::write (document, block);
        return block;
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

//==============================================================================
// A host's autosave lands while the editor loads a plug-in: every save has the slot as it was
// before (nothing) or whole (the file and the plug-in's state), never the state without its file.
class SaveWhileTheEditorLoads : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P (SaveWhileTheEditorLoads, SeesTheSlotEmptyOrWhole)
{
    const auto [format, rounds] = GetParam();
    const auto path = juce::String (format) == "vst3" ? LoadingFixture::vst3 ("ExampleSynth") : LoadingFixture::vst2 ("ExampleSynth");

    for (int round = 0; round < rounds; ++round)
    {
        LoadingFixture fixture;
        Autosave autosave (*fixture.processor);

        fixture.processor->installPlugin (fixture.processor->synthSlot, path);
        autosave.finish();

        ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts.front().message;
        ASSERT_FALSE (autosave.saves.empty());

        for (const auto& saved : autosave.saves)
        {
            ASSERT_EQ (saved.hasFile, saved.hasData) << "round " << round;

            if (saved.hasFile)
            {
                ASSERT_EQ (saved.file, path) << "round " << round;
                ASSERT_GT (ChainStateDocument::decodeState (saved.data).getSize(), 0u) << "round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, SaveWhileTheEditorLoads, ::testing::Values (std::pair ("vst2", 300), std::pair ("vst3", 40)),
                          [] (const auto& info) { return std::string (info.param.first); });

// A restore on the host's thread names a plug-in that is not there: saves meanwhile keep it as
// missing, its file and state as the project had them, or have nothing yet.
TEST (ChainThreads, SaveWhileARestoreKeepsAPluginMissing)
{
    const juce::String gone ("/nowhere/Gone Synth.so"), goneState ("5.ABCDEF");
    const auto block = synthDocument (gone, goneState);

    for (int round = 0; round < 300; ++round)
    {
        LoadingFixture fixture;
        auto& processor = *fixture.processor;
        Autosave autosave (processor);
        std::atomic<bool> restored { false };

        std::thread host ([&]
        {
            processor.restorePluginChain (block.getData(), (int) block.getSize());
            processor.setStateInformation (block.getData(), (int) block.getSize());
            restored = true;
        });

        joinServingMessages (host, restored);
        autosave.finish();
        deliverPendingMessages();

        for (const auto& saved : autosave.saves)
        {
            ASSERT_EQ (saved.hasFile, saved.hasData) << "round " << round;

            if (saved.hasFile)
            {
                ASSERT_EQ (saved.file, gone) << "round " << round;
                ASSERT_EQ (saved.data, goneState) << "round " << round;
            }
        }

        const auto afterwards = saveSynthSlot (processor);
        ASSERT_EQ (afterwards.file, gone);
        ASSERT_EQ (afterwards.data, goneState);
    }
}

// A host's autosave saves every few milliseconds while a restore on the host's thread loads a
// project whose synth takes seconds to check and create: once the restore has begun, every save
// names both plug-ins with the project's states, through the checks, the creations and the
// second phase, and afterwards with their own, which are the same.
TEST (ChainThreads, SavesDuringASlowRestoreNameBothPluginsWithTheirStates)
{
    juce::MemoryBlock project;

    {
        // States that a plug-in just created would not have.
        LoadingFixture original;
        auto& processor = *original.processor;
        processor.installPlugin (processor.midiSlot, LoadingFixture::vst3 ("ExampleArpeggiator"));
        processor.installPlugin (processor.synthSlot, LoadingFixture::vst3 ("SlowSynth"));
        ASSERT_TRUE (original.alerts.empty()) << original.alerts.front().message;

        for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
            slot->instance->getParameters()[0]->setValueNotifyingHost (0.375f);

        processor.getStateInformation (project);
    }

    const auto projectDocument = ChainStateDocument::read (project.getData(), (int) project.getSize());
    ASSERT_NE (projectDocument, nullptr);

    // A machine that has not checked these plug-ins yet: the restore runs both checks.
    struct EmptyFolder
    {
        ~EmptyFolder() { folder.deleteRecursively(); }
        const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmarin-cache", {});
    } emptyCache;

    ASSERT_TRUE (emptyCache.folder.createDirectory());
    const ScopedEnvironmentVariable cacheHome ("XDG_CACHE_HOME", emptyCache.folder.getFullPathName().toStdString());

    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    std::atomic<bool> restored { false }, stop { false }, finished { false };
    struct Save
    {
        std::unique_ptr<juce::XmlElement> document;
        bool duringTheRestore;
    };
    std::vector<Save> saves;

    std::thread autosave ([&]
    {
        while (! stop)
        {
            const auto duringTheRestore = ! restored.load();
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            saves.push_back ({ ChainStateDocument::read (block.getData(), (int) block.getSize()), duringTheRestore });
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }

        finished = true;
    });

    std::thread host ([&]
    {
        processor.restorePluginChain (project.getData(), (int) project.getSize());
        processor.setStateInformation (project.getData(), (int) project.getSize());
        restored = true;
    });

    joinServingMessages (host, restored);
    stop = true;
    joinServingMessages (autosave, finished);
    deliverPendingMessages();

    ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts.front().message;
    ASSERT_TRUE (processor.synthSlot.isReady());

    juce::MemoryBlock afterwards;
    processor.getStateInformation (afterwards);
    saves.push_back ({ ChainStateDocument::read (afterwards.getData(), (int) afterwards.getSize()), false });

    // Saves that began before the restore reached the chain find nothing yet; from the first one
    // that names the project's plug-ins on, every save names both with the project's states.
    const auto namesTheProject = [&projectDocument] (const juce::XmlElement& document)
    {
        for (const auto& attribute : { ChainStateDocument::midiFile(), ChainStateDocument::midiData(),
                                       ChainStateDocument::synthFile(), ChainStateDocument::synthData() })
            if (document.getStringAttribute (attribute) != projectDocument->getStringAttribute (attribute))
                return false;

        return true;
    };

    size_t first = 0, namedDuringTheRestore = 0;

    while (first < saves.size() && saves[first].document != nullptr && ! saves[first].document->hasAttribute (ChainStateDocument::midiFile())
           && ! saves[first].document->hasAttribute (ChainStateDocument::synthFile()))
        ++first;

    for (auto i = first; i < saves.size(); ++i)
    {
        ASSERT_NE (saves[i].document, nullptr) << "save " << i;
        ASSERT_TRUE (namesTheProject (*saves[i].document)) << "save " << i << " of " << saves.size() << ": "
                                                           << saves[i].document->toString().toStdString();
        namedDuringTheRestore += saves[i].duringTheRestore ? 1 : 0;
    }

    EXPECT_GT (namedDuringTheRestore, 10u) << "the checks should take seconds, and every save meanwhile name both plug-ins";
}

// The host restores a project naming the MIDI plug-in already in its slot, on its own thread,
// while the editor loads a synth into the empty slot. The restore publishes the parameters when it
// finds both slots filled, and then both blocks whole; otherwise it publishes nothing. Each round
// starts the restore a little later, so that it meets the load at every stage.
class RestoreWhileTheEditorFillsAnEmptySlot : public ::testing::TestWithParam<std::pair<const char*, int>> {};

TEST_P (RestoreWhileTheEditorFillsAnEmptySlot, PublishesBothSlotsOrNothing)
{
    const auto [format, rounds] = GetParam();
    const auto isVst3 = juce::String (format) == "vst3";
    const auto arpeggiator = isVst3 ? LoadingFixture::vst3 ("ExampleArpeggiator") : LoadingFixture::vst2 ("ExampleArpeggiator");
    const auto synth = isVst3 ? LoadingFixture::vst3 ("ExampleSynth") : LoadingFixture::vst2 ("ExampleSynth");
    const auto block = midiDocument (arpeggiator);

    for (int round = 0; round < rounds; ++round)
    {
        LoadingFixture fixture;
        auto& processor = *fixture.processor;
        processor.installPlugin (processor.midiSlot, arpeggiator);

        std::atomic<bool> restored { false }, published { false };

        std::thread host ([&]
        {
            std::this_thread::sleep_for (std::chrono::microseconds ((round % 16) * 200));
            published = processor.restorePluginChain (block.getData(), (int) block.getSize());
            restored = true;
        });

        processor.installPlugin (processor.synthSlot, synth);
        joinServingMessages (host, restored);
        deliverPendingMessages();

        ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts.front().message;
        ASSERT_TRUE (processor.synthSlot.isReady()) << "round " << round;
        ASSERT_EQ (published.load(), processor.hostParametersCreated.load()) << "round " << round;

        // The project fixes no block sizes: the blocks are their headers.
        ASSERT_EQ (processor.getParameters().size(), published ? 2 * ParameterLayout::headersPerBlock : 0) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, RestoreWhileTheEditorFillsAnEmptySlot, ::testing::Values (std::pair ("vst2", 200), std::pair ("vst3", 20)),
                          [] (const auto& info) { return std::string (info.param.first); });

// The host restores a project and prepares the chain on two threads while its autosave runs on a
// third: the plug-in in the slot is never asked for its state while it is given one or prepared,
// and every save names it with a whole state.
TEST (ChainThreads, SaveNeverMeetsTheSlotsPrepareOrRestore)
{
    const juce::String path ("/plugins/Recording.vst3");
    const juce::MemoryBlock restoredState ("restored", 8);
    const auto block = synthDocument (path, restoredState.toBase64Encoding());

    ChainFixture fixture;
    fixture.fillSynth (ChainFixture::SlotState::ready);
    auto& processor = *fixture.processor;
    auto& synth = *fixture.synthPlugin;
    processor.synthSlot.pluginPath = path;
    synth.stateToSave = juce::MemoryBlock ("saved", 5);
    synth.callLength = std::chrono::microseconds (50);

    Autosave autosave (processor);
    std::atomic<bool> restored { false }, prepared { false };

    std::thread restorer ([&]
    {
        for (int i = 0; i < 300; ++i)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        restored = true;
    });

    std::thread preparer ([&]
    {
        for (int i = 0; i < 300; ++i)
            processor.prepareToPlay (i % 2 == 0 ? 44100.0 : 48000.0, 256);

        prepared = true;
    });

    joinServingMessages (restorer, restored);
    joinServingMessages (preparer, prepared);
    autosave.finish();
    deliverPendingMessages();

    EXPECT_EQ (synth.overlappingCalls.load(), 0);
    EXPECT_EQ (synth.receivedStates.size(), 300u);

    for (const auto& saved : autosave.saves)
    {
        ASSERT_TRUE (saved.hasFile && saved.hasData);
        ASSERT_EQ (saved.file, path);
        ASSERT_EQ (ChainStateDocument::decodeState (saved.data), synth.stateToSave);
    }
}

} // namespace velmarin::test
