#include "chain/LoadFailureMessages.h"
#include "chain/PluginCheck.h"
#include "tests/support/BadPluginFiles.h"
#include "tests/support/LoadingFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace velmarin::test
{

namespace
{
    enum class Slot { midi, synth };

    HostedSlot& slotOf (VelmarinAudioProcessor& processor, Slot slot)
    {
        return slot == Slot::midi ? processor.midiSlot : processor.synthSlot;
    }

    juce::File makeTextFile()
    {
        auto file = juce::File::createTempFile (".so");
        file.replaceWithText ("not a plug-in");
        return file;
    }

    juce::MemoryBlock chainBlock (const juce::String& synthPath)
    {
        juce::XmlElement document ("ChainState");
        document.setAttribute ("SynthFile", synthPath);
        document.setAttribute ("SynthData", "4.AAAAA");
        document.setAttribute ("SynthCapacity", 40);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (document, block);
        return block;
    }

    void restore (VelmarinAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.restorePluginChain (block.getData(), (int) block.getSize());
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    struct TemporaryFolder
    {
        TemporaryFolder()   { folder.createDirectory(); }
        ~TemporaryFolder()  { folder.deleteRecursively(); }

        juce::File folder = juce::File::createTempFile ("plugin-files");
    };
}

struct LoadFailureCase
{
    const char* name;
    Slot slot;
    std::function<juce::String()> path;
    std::function<juce::String()> expectedMessage;
};

class PluginLoadFailures : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P (PluginLoadFailures, ShowTheAlertAndLeaveTheSlotEmpty)
{
    const auto& param = GetParam();
    LoadingFixture fixture;
    auto& slot = slotOf (*fixture.processor, param.slot);
    auto& otherSlot = slotOf (*fixture.processor, param.slot == Slot::midi ? Slot::synth : Slot::midi);

    fixture.processor->loadPluginIntoSlot (slot, param.path());

    ASSERT_EQ (fixture.alerts.size(), 1u);
    EXPECT_EQ (fixture.alerts[0].title, "Fail to Load");

    EXPECT_EQ (fixture.alerts[0].message, param.expectedMessage());

    EXPECT_EQ (slot.instance, nullptr);
    EXPECT_TRUE (slot.pluginPath.isEmpty());
    EXPECT_FALSE (slot.isReady());
    EXPECT_EQ (otherSlot.instance, nullptr);
    EXPECT_TRUE (fixture.processor->getParameters().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Rows, PluginLoadFailures, ::testing::Values (
    LoadFailureCase { "textFile", Slot::synth, [] { return makeTextFile().getFullPathName(); },
                      [] { return juce::String ("Unable to initiate plug-in"); } },
    LoadFailureCase { "missingFile", Slot::midi, [] { return juce::String ("/nowhere/Missing.vst3"); },
                      [] { return juce::String ("Unable to initiate plug-in"); } },
    LoadFailureCase { "reservedName", Slot::synth, [] { return LoadingFixture::vst3 ("ReservedName"); },
                      LoadFailureMessages::reservedName },
    LoadFailureCase { "notAnInstrumentInMidiSlot", Slot::midi, [] { return LoadingFixture::vst3 ("NotAnInstrument"); },
                      LoadFailureMessages::notAnInstrument },
    LoadFailureCase { "notAnInstrumentInSynthSlot", Slot::synth, [] { return LoadingFixture::vst3 ("NotAnInstrument"); },
                      LoadFailureMessages::notAnInstrument },
    LoadFailureCase { "realVst3Effect", Slot::synth, [] { return juce::String ("/usr/lib/vst3/ZamComp.vst3"); },
                      LoadFailureMessages::notAnInstrument },
    LoadFailureCase { "realVst2Effect", Slot::synth, [] { return juce::String ("/usr/lib/vst/ZamComp-vst.so"); },
                      LoadFailureMessages::notAnInstrument },
    // Listed by its factory, refused at creation: the format's own words are shown.
    LoadFailureCase { "creationFails", Slot::synth, [] { return LoadingFixture::vst3 ("CreationFails"); },
                      [] { return juce::String ("Unable to load VST-3 plug-in file"); } },
    // Created, but without an edit controller: the instance fails late, and cleanly.
    LoadFailureCase { "noEditController", Slot::synth, [] { return LoadingFixture::vst3 ("NoController"); },
                      [] { return juce::String ("Unable to load VST-3 plug-in file"); } },
    LoadFailureCase { "noMidiOutputInMidiSlot", Slot::midi, [] { return LoadingFixture::vst3 ("SynthThirtyParameters"); },
                      LoadFailureMessages::noMidiOutput },
    LoadFailureCase { "realSynthInMidiSlot", Slot::midi, [] { return juce::String ("/usr/lib/vst/Kars-vst.so"); },
                      LoadFailureMessages::noMidiOutput }),
    [] (const auto& info) { return std::string (info.param.name); });

// A project that names a plug-in which does not load: one that may come back (the file absent or
// unreadable now, a format that could not create it) stays in the project through the next save
// and reopen; one refused for what it is leaves it, so that the project stops failing on every open.
struct KeptOrDroppedCase
{
    const char* name;
    Slot slot;
    std::function<juce::String()> path;
    bool kept;
};

class FailedPluginInAProject : public ::testing::TestWithParam<KeptOrDroppedCase> {};

TEST_P (FailedPluginInAProject, IsKeptOnlyWhenItMayComeBack)
{
    const auto& param = GetParam();
    const auto path = param.path();
    const auto [fileAttribute, dataAttribute] = param.slot == Slot::midi ? std::pair ("MidiFile", "MidiData")
                                                                           : std::pair ("SynthFile", "SynthData");

    juce::XmlElement document ("ChainState");
    document.setAttribute (fileAttribute, path);
    document.setAttribute (dataAttribute, "4.AAAAA");
    juce::MemoryBlock saved;
    juce::AudioProcessor::copyXmlToBinary (document, saved);

    // Opened, saved, and opened once more in a fresh instance, as a project goes from session to session.
    for (int session = 0; session < 2; ++session)
    {
        LoadingFixture fixture;
        fixture.processor->restorePluginChain (saved.getData(), (int) saved.getSize());
        fixture.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (fixture.alerts.size(), param.kept || session == 0 ? 1u : 0u) << "session " << session;

        fixture.processor->getStateInformation (saved);
        const auto reopened = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (reopened, nullptr);
        EXPECT_EQ (reopened->getStringAttribute (fileAttribute), param.kept ? path : juce::String()) << "session " << session;
        EXPECT_EQ (reopened->getStringAttribute (dataAttribute), param.kept ? "4.AAAAA" : "") << "session " << session;
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, FailedPluginInAProject, ::testing::Values (
    KeptOrDroppedCase { "missingFile", Slot::midi, [] { return juce::String ("/nowhere/Missing.vst3"); }, true },
    KeptOrDroppedCase { "textFile", Slot::synth, [] { return makeTextFile().getFullPathName(); }, true },
    KeptOrDroppedCase { "creationFails", Slot::synth, [] { return LoadingFixture::vst3 ("CreationFails"); }, true },
    KeptOrDroppedCase { "reservedName", Slot::synth, [] { return LoadingFixture::vst3 ("ReservedName"); }, false },
    KeptOrDroppedCase { "notAnInstrument", Slot::synth, [] { return juce::String ("/usr/lib/vst3/ZamComp.vst3"); }, false },
    KeptOrDroppedCase { "noMidiOutputInMidiSlot", Slot::midi, [] { return juce::String ("/usr/lib/vst/Kars-vst.so"); }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
class BadPluginFiles : public ::testing::TestWithParam<BadPluginFile> {};

// A file that crashes, hangs or ends the process while it is opened does so in the checker's
// process only: the host goes on, the alert says what happened in one more sentence, and a
// project keeps the plug-in with its state for when a fixed version is installed.
TEST_P (BadPluginFiles, CostAMessageAndNotTheHost)
{
    const TemporaryFolder temporary;
    // A cache of its own, so that the checker itself gives every verdict.
    const ScopedEnvironmentVariable cache ("XDG_CACHE_HOME", temporary.folder.getFullPathName().toStdString());
    const juce::String path (GetParam().makePath (temporary.folder.getFullPathName().toStdString()));
    const auto why = [] (BadPluginFile::Fate fate)
    {
        switch (fate)
        {
            case BadPluginFile::Fate::crashes:  return LoadFailureMessages::crashedWhileLoading();
            case BadPluginFile::Fate::hangs:    return LoadFailureMessages::didNotAnswer();
            case BadPluginFile::Fate::exits:    return LoadFailureMessages::quitWhileLoading (3);
        }

        return juce::String();
    } (GetParam().fate);

    const auto expectedMessage = LoadFailureMessages::noDescription() + "\n\n" + why;

    {
        LoadingFixture fixture;
        restore (*fixture.processor, chainBlock (path));

        ASSERT_EQ (fixture.alerts.size(), 1u);
        EXPECT_EQ (fixture.alerts[0].title, "Fail to Load");
        EXPECT_EQ (fixture.alerts[0].message, expectedMessage);
        EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr);

        juce::MemoryBlock saved;
        fixture.processor->getStateInformation (saved);
        const auto reopened = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (reopened, nullptr);
        EXPECT_EQ (reopened->getStringAttribute ("SynthFile"), path);
        EXPECT_EQ (reopened->getStringAttribute ("SynthData"), "4.AAAAA");
        EXPECT_EQ (reopened->getStringAttribute ("SynthCapacity"), "40");
    }

    LoadingFixture fixture;
    fixture.processor->installPlugin (fixture.processor->synthSlot, path);

    ASSERT_EQ (fixture.alerts.size(), 1u);
    EXPECT_EQ (fixture.alerts[0].message, expectedMessage);
    EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr);
    EXPECT_FALSE (fixture.processor->synthSlot.isReady());
}

INSTANTIATE_TEST_SUITE_P (Rows, BadPluginFiles, ::testing::ValuesIn (badPluginFiles()),
                          [] (const auto& info) { return std::string (info.param.name); });

// Reopening a project does not run the check again for a file that has not changed; a file that
// has changed, such as a fixed version installed over a crashing one, is checked again.
TEST (PluginCheckCache, AnswersForAnUnchangedFileAndChecksAChangedOneAgain)
{
    const TemporaryFolder temporary;
    const ScopedEnvironmentVariable cache ("XDG_CACHE_HOME", temporary.folder.getFullPathName().toStdString());
    const auto plugin = temporary.folder.getChildFile ("Synth.so");
    const auto installedChecker = PluginCheck::getCheckerFile();
    const auto loadAlert = [&plugin]
    {
        LoadingFixture fixture;
        fixture.processor->installPlugin (fixture.processor->synthSlot, plugin.getFullPathName());
        return fixture.alerts.empty() ? juce::String() : fixture.alerts[0].message;
    };

    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("CrashesInEntry")).copyFileTo (plugin));
    EXPECT_TRUE (loadAlert().endsWith (LoadFailureMessages::crashedWhileLoading()));

    // From here on only the cache can say that the file crashes.
    PluginCheck::setCheckerFile (temporary.folder.getChildFile ("no-checker"));
    EXPECT_TRUE (loadAlert().endsWith (LoadFailureMessages::crashedWhileLoading()));

    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("ExampleSynth")).copyFileTo (plugin));
    EXPECT_TRUE (loadAlert().endsWith (LoadFailureMessages::checkerMissing()));

    PluginCheck::setCheckerFile (installedChecker);
    EXPECT_EQ (loadAlert(), juce::String());
}

//==============================================================================
class CreationCount : public ::testing::TestWithParam<const char*> {};

// The hosted plug-in is created once per load in the host's process, from what the check
// reported, whether the editor loads it or a project restores it.
TEST_P (CreationCount, IsOnePerLoad)
{
    const TemporaryFolder temporary;
    const auto log = temporary.folder.getChildFile ("creations.txt");
    const ScopedEnvironmentVariable creationLog ("VELMARIN_FIXTURE_CREATION_LOG", log.getFullPathName().toStdString());
    const auto path = juce::String (VELMARIN_PLUGINS_DIR) + GetParam();
    const auto creationsHere = [&log]
    {
        juce::StringArray lines;
        log.readLines (lines);
        const juce::String ourProcess ((int) getpid());
        return (int) std::count (lines.begin(), lines.end(), ourProcess);
    };

    {
        LoadingFixture fixture;
        fixture.processor->installPlugin (fixture.processor->synthSlot, path);
        ASSERT_NE (fixture.processor->synthSlot.instance, nullptr);
        EXPECT_EQ (creationsHere(), 1) << "through the editor's load";
    }

    {
        LoadingFixture fixture;
        restore (*fixture.processor, chainBlock (path));
        ASSERT_NE (fixture.processor->synthSlot.instance, nullptr);
        EXPECT_EQ (creationsHere(), 2) << "through a restore";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, CreationCount, ::testing::Values ("/vst3/CountsCreations.vst3", "/vst/CountsCreations.so"),
                          [] (const auto& info) { return std::string (info.index == 0 ? "vst3" : "vst2"); });

TEST (PluginLoading, NothingHappensForAnEmptyPathOrAFilledSlot)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;

    processor.installPlugin (processor.synthSlot, {});
    EXPECT_EQ (processor.synthSlot.instance, nullptr);
    EXPECT_FALSE (processor.synthSlot.isReady());

    const auto path = LoadingFixture::vst3 ("SynthThirtyParameters");
    processor.installPlugin (processor.synthSlot, path);
    ASSERT_NE (processor.synthSlot.instance, nullptr);
    auto* first = processor.synthSlot.instance.get();

    processor.installPlugin (processor.synthSlot, LoadingFixture::vst3 ("NoEditorSynth"));
    processor.installPlugin (processor.synthSlot, LoadingFixture::vst3 ("NotAnInstrument"));

    EXPECT_EQ (processor.synthSlot.instance.get(), first);
    EXPECT_EQ (processor.synthSlot.pluginPath, path);
    EXPECT_TRUE (processor.synthSlot.isReady());
    EXPECT_TRUE (fixture.alerts.empty());
}

TEST (PluginLoading, LoadLeavesTheSlotNotReadyUntilPrepared)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);

    processor.loadPluginIntoSlot (processor.midiSlot, LoadingFixture::vst3 ("MidiTenParameters"));
    ASSERT_NE (processor.midiSlot.instance, nullptr);
    EXPECT_FALSE (processor.midiSlot.isReady());

    processor.prepareSlot (processor.midiSlot);
    EXPECT_TRUE (processor.midiSlot.isReady());
    EXPECT_EQ (processor.midiSlot.instance->getSampleRate(), 44100.0);
    EXPECT_EQ (processor.midiSlot.instance->getBlockSize(), 256);
    EXPECT_TRUE (fixture.alerts.empty());
}

TEST (PluginLoading, BeforeTheHostPreparesTheCurrentZeroRateIsPassedOn)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;

    processor.loadPluginIntoSlot (processor.synthSlot, LoadingFixture::vst3 ("NoEditorSynth"));

    ASSERT_NE (processor.synthSlot.instance, nullptr);
    EXPECT_EQ (processor.synthSlot.instance->getSampleRate(), 0.0);
    EXPECT_EQ (processor.synthSlot.instance->getBlockSize(), 0);
}

TEST (PluginLoading, PathIsKeptAsTheCallerWroteIt)
{
    const auto folder = juce::File::createTempFile ("links");
    ASSERT_TRUE (folder.createDirectory());
    // A bundle keeps its own name: its library inside is found by it.
    const auto link = folder.getChildFile ("NoEditorSynth.vst3");
    ASSERT_TRUE (juce::File (LoadingFixture::vst3 ("NoEditorSynth")).createSymbolicLink (link, true));

    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    const auto written = folder.getFullPathName() + "/./NoEditorSynth.vst3";

    processor.loadPluginIntoSlot (processor.synthSlot, written);

    ASSERT_NE (processor.synthSlot.instance, nullptr);
    EXPECT_EQ (processor.synthSlot.pluginPath, written);
    folder.deleteRecursively();
}

TEST (PluginLoading, ThePluginRefusedAsMidiSourceIsAcceptedAsSynth)
{
    LoadingFixture fixture;
    auto& processor = *fixture.processor;
    const auto path = LoadingFixture::vst3 ("SynthThirtyParameters");

    processor.installPlugin (processor.midiSlot, path);
    processor.installPlugin (processor.synthSlot, path);

    EXPECT_EQ (processor.midiSlot.instance, nullptr);
    ASSERT_NE (processor.synthSlot.instance, nullptr);
    EXPECT_EQ (fixture.alerts.size(), 1u);
}

} // namespace velmarin::test
