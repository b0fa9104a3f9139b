#include "chain/LoadFailureMessages.h"
#include "chain/PluginCheck.h"
#include "chain/PluginCheckCache.h"
#include "tests/support/BadPluginFiles.h"
#include "tests/support/HelperProcesses.h"
#include "tests/support/LoadingFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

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

    // Runs the checks with another checker while it lives.
    struct ScopedChecker
    {
        explicit ScopedChecker (const juce::File& checker)  { PluginCheck::setCheckerFile (checker); }
        ~ScopedChecker()                                    { PluginCheck::setCheckerFile (installed); }

        const juce::File installed = PluginCheck::getCheckerFile();
    };

    // A cache of its own in a folder of the test's, so that the checker itself gives every verdict.
    struct FreshCache
    {
        int numEntries() const
        {
            const auto entries = juce::parseXML (PluginCheckCache::getDefaultFile());
            return entries != nullptr ? entries->getNumChildElements() : 0;
        }

        TemporaryFolder temporary;
        const ScopedEnvironmentVariable cacheHome { "XDG_CACHE_HOME", temporary.folder.getFullPathName().toStdString() };
    };

    // A stand-in for the checker, for what the real one cannot be made to do; it can run the
    // real one, whose path it finds in $CHECKER.
    juce::File writeChecker (const juce::File& folder, const juce::String& body, const juce::File& realChecker = PluginCheck::getCheckerFile())
    {
        const auto script = folder.getChildFile ("stand-in-check");
        script.replaceWithText ("#!/bin/sh\nCHECKER='" + realChecker.getFullPathName() + "'\n" + body + "\n", false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    int numLines (const juce::File& log)
    {
        juce::StringArray lines;
        log.readLines (lines);
        lines.removeEmptyStrings();
        return lines.size();
    }

    juce::String loadAlert (const juce::File& plugin)
    {
        LoadingFixture fixture;
        fixture.processor->installPlugin (fixture.processor->synthSlot, plugin.getFullPathName());
        return fixture.alerts.empty() ? juce::String() : fixture.alerts[0].message;
    }
}

struct LoadFailureCase
{
    const char* name;
    Slot slot;
    std::function<juce::String()> path;
    std::function<juce::String()> expectedMessage;

    /** The plug-in of the file asked for; none for the first that fits. */
    const char* pluginName = "";
};

class PluginLoadFailures : public ::testing::TestWithParam<LoadFailureCase> {};

TEST_P (PluginLoadFailures, ShowTheAlertAndLeaveTheSlotEmpty)
{
    const auto& param = GetParam();
    LoadingFixture fixture;
    auto& slot = slotOf (*fixture.processor, param.slot);
    auto& otherSlot = slotOf (*fixture.processor, param.slot == Slot::midi ? Slot::synth : Slot::midi);

    fixture.processor->loadPluginIntoSlot (slot, param.path(), param.pluginName);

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
                      LoadFailureMessages::noMidiOutput },
    // A file of several plug-ins: the one asked for decides, and so does its absence.
    LoadFailureCase { "namedPluginNotInTheFile", Slot::synth, [] { return LoadingFixture::vst3 ("Collection"); },
                      [] { return LoadFailureMessages::notInFile ("Collection Pad"); }, "Collection Pad" },
    LoadFailureCase { "namedEffectOfTheFile", Slot::synth, [] { return LoadingFixture::vst3 ("Collection"); },
                      LoadFailureMessages::notAnInstrument, "Collection Effect" },
    LoadFailureCase { "namedSynthOfTheFileInMidiSlot", Slot::midi, [] { return LoadingFixture::vst3 ("Collection"); },
                      LoadFailureMessages::noMidiOutput, "Collection Synth" },
    // LV2 plug-ins of Debian's, by URI: each in the slot it does not fit.
    LoadFailureCase { "lv2SynthInMidiSlot", Slot::midi, [] { return juce::String ("http://drobilla.net/plugins/mda/EPiano"); },
                      LoadFailureMessages::noMidiOutput },
    LoadFailureCase { "lv2MidiFilterInSynthSlot", Slot::synth, [] { return juce::String ("http://gareus.org/oss/lv2/midifilter#midichord"); },
                      LoadFailureMessages::notAnInstrument },
    LoadFailureCase { "lv2EffectInSynthSlot", Slot::synth, [] { return juce::String ("http://drobilla.net/plugins/mda/Delay"); },
                      LoadFailureMessages::notAnInstrument },
    LoadFailureCase { "lv2UnknownUri", Slot::synth, [] { return juce::String ("urn:velmarin:test:no-such-plugin"); },
                      [] { return juce::String ("Unable to initiate plug-in"); } },
    // Ours: an LV2 instrument whose description requires a feature no host provides. The LV2
    // hosting's own words name the feature.
    LoadFailureCase { "lv2NeedsAMissingFeature", Slot::synth, [] { return LoadingFixture::lv2 ("NeedsMissingFeatureLv2"); },
                      [] { return juce::String ("plugin requires missing features: urn:velmarin:fixture:a-feature-no-host-provides"); } }),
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
// has changed, such as a fixed version installed over a crashing one, is checked again, and so is
// every file once the checker has changed, as it does with an update of Velmarin.
TEST (PluginCheckCache, AnswersForAnUnchangedFileAndChecksAChangedOneAgain)
{
    const FreshCache cache;
    const auto& folder = cache.temporary.folder;
    const auto plugin = folder.getChildFile ("Synth.so");
    const auto runs = folder.getChildFile ("runs.txt");
    const auto realChecker = PluginCheck::getCheckerFile();
    const auto countingChecker = [&] (const juce::String& version)
    {
        return writeChecker (folder, "# " + version + "\necho run >> '" + runs.getFullPathName() + "'\nexec \"$CHECKER\" \"$@\"", realChecker);
    };
    const ScopedChecker checker (countingChecker ("1"));

    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("CrashesInEntry")).copyFileTo (plugin));
    EXPECT_TRUE (loadAlert (plugin).endsWith (LoadFailureMessages::crashedWhileLoading()));
    EXPECT_TRUE (loadAlert (plugin).endsWith (LoadFailureMessages::crashedWhileLoading()));
    EXPECT_EQ (numLines (runs), 1) << "the cache answers for the unchanged file";

    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("ExampleSynth")).copyFileTo (plugin));
    EXPECT_EQ (loadAlert (plugin), juce::String());
    EXPECT_EQ (loadAlert (plugin), juce::String());
    EXPECT_EQ (numLines (runs), 2) << "the changed file is checked once more";

    PluginCheck::setCheckerFile (countingChecker ("2, a new version"));
    EXPECT_EQ (loadAlert (plugin), juce::String());
    EXPECT_EQ (numLines (runs), 3) << "a new checker checks again";
}

// Each plug-in of a file is checked on its own and remembered on its own: one that crashes says
// nothing of its neighbours, and a file reopened with the same choice is not checked again.
TEST (PluginCheckCache, KeysOnThePluginOfTheFile)
{
    const FreshCache cache;
    const auto runs = cache.temporary.folder.getChildFile ("runs.txt");
    const ScopedChecker checker (writeChecker (cache.temporary.folder, "echo \"$@\" >> '" + runs.getFullPathName() + "'\nexec \"$CHECKER\" \"$@\""));
    const auto collection = LoadingFixture::vst3 ("Collection");

    const struct
    {
        Slot slot;
        const char* asked;
        const char* loaded;
        int checksSoFar;
    } loads[] {
        { Slot::synth, "", "Collection Synth", 1 },
        { Slot::synth, "Collection Arp", "Collection Arp", 2 },
        { Slot::midi, "", "Collection Arp", 3 },
        { Slot::synth, "", "Collection Synth", 3 },
        { Slot::synth, "Collection Arp", "Collection Arp", 3 },
        { Slot::midi, "", "Collection Arp", 3 },
    };

    for (const auto& load : loads)
    {
        SCOPED_TRACE (juce::String (load.asked) + (load.slot == Slot::midi ? " in the MIDI slot" : " in the synth slot"));
        LoadingFixture fixture;
        auto& slot = slotOf (*fixture.processor, load.slot);
        fixture.processor->installPlugin (slot, collection, load.asked);

        ASSERT_NE (slot.instance, nullptr);
        EXPECT_EQ (slot.instance->getName(), load.loaded);
        EXPECT_EQ (slot.pluginName, load.loaded) << "the file holds several, so the project names the one taken";
        EXPECT_EQ (numLines (runs), load.checksSoFar);
    }

    EXPECT_EQ (PluginCheck::findListed (juce::File (collection))->size(), 3u);
}

// Only what the file alone decides is kept. A plug-in that cannot load for now, here for a library
// it needs, is checked again at the next load, and loads once the library is installed.
TEST (PluginCheckCache, AFailureThatGoesAwayIsCheckedAgain)
{
    const FreshCache cache;
    const auto& folder = cache.temporary.folder;
    const auto plugin = folder.getChildFile ("NeedsHelperLibrary.vst3");
    ASSERT_TRUE (juce::File (LoadingFixture::vst3 ("NeedsHelperLibrary")).copyDirectoryTo (plugin));

    EXPECT_EQ (loadAlert (plugin), LoadFailureMessages::noDescription());
    EXPECT_EQ (cache.numEntries(), 0);

    const auto library = juce::File (VELMARIN_PLUGINS_DIR).getChildFile ("helpers/libVelmarinFixtureHelper.so");
    ASSERT_TRUE (library.copyFileTo (folder.getChildFile (library.getFileName())));

    EXPECT_EQ (loadAlert (plugin), juce::String());
    EXPECT_EQ (cache.numEntries(), 1);
}

//==============================================================================
struct StandInCheckerCase
{
    const char* name;
    const char* script;
};

class StandInCheckers : public ::testing::TestWithParam<StandInCheckerCase> {};

// The file that is loaded is the file that was checked: a check whose file was replaced meanwhile,
// or whose report is about another file, loads nothing and leaves nothing in the cache.
TEST_P (StandInCheckers, LoadOnlyTheFileThatWasChecked)
{
    const FreshCache cache;
    const auto& folder = cache.temporary.folder;
    const auto plugin = folder.getChildFile ("Synth.so");
    const auto other = folder.getChildFile ("Other.so");
    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("ExampleSynth")).copyFileTo (plugin));
    ASSERT_TRUE (juce::File (LoadingFixture::vst2 ("CountsCreations")).copyFileTo (other));
    const ScopedChecker checker (writeChecker (folder, juce::String ("OTHER='") + other.getFullPathName() + "'\n" + GetParam().script));

    LoadingFixture fixture;
    fixture.processor->installPlugin (fixture.processor->synthSlot, plugin.getFullPathName());

    EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr);
    ASSERT_EQ (fixture.alerts.size(), 1u);
    EXPECT_EQ (fixture.alerts[0].message, LoadFailureMessages::noDescription() + "\n\n" + LoadFailureMessages::changedWhileChecked());
    EXPECT_EQ (cache.numEntries(), 0);
}

INSTANTIATE_TEST_SUITE_P (Rows, StandInCheckers, ::testing::Values (
    StandInCheckerCase { "swapsTheFileDuringTheCheck", "\"$CHECKER\" \"$1\"\ncp \"$OTHER\" \"$1\"" },
    StandInCheckerCase { "reportsAnotherFile",         "exec \"$CHECKER\" \"$OTHER\"" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct CheckerCannotRunCase
{
    const char* name;
    juce::File (*makeChecker) (const juce::File& folder);
    PluginCheckRules::StartProblem problem;
    int error;
};

class CheckerCannotRun : public ::testing::TestWithParam<CheckerCannotRunCase> {};

// A checker that cannot run says which file and what helps, and the next load, with the checker
// mended, checks again.
TEST_P (CheckerCannotRun, SaysWhyAndIsNotKept)
{
    const FreshCache cache;
    const auto& folder = cache.temporary.folder;
    const auto checker = GetParam().makeChecker (folder);
    const auto plugin = LoadingFixture::vst3 ("SynthThirtyParameters");

    {
        const ScopedChecker scoped (checker);
        LoadingFixture fixture;
        fixture.processor->installPlugin (fixture.processor->synthSlot, plugin);

        ASSERT_EQ (fixture.alerts.size(), 1u);
        const auto expected = LoadFailureMessages::checkerNotRun ({ GetParam().problem, checker.getFullPathName().toStdString(), GetParam().error });
        EXPECT_EQ (fixture.alerts[0].message, LoadFailureMessages::noDescription() + "\n\n" + expected);
        EXPECT_TRUE (fixture.alerts[0].message.contains (checker.getFullPathName()));
        EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr);
    }

    LoadingFixture fixture;
    fixture.processor->installPlugin (fixture.processor->synthSlot, plugin);
    EXPECT_TRUE (fixture.alerts.empty());
    EXPECT_NE (fixture.processor->synthSlot.instance, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Rows, CheckerCannotRun, ::testing::Values (
    CheckerCannotRunCase { "missing", [] (const juce::File& folder) { return folder.getChildFile ("velmarin-check"); },
                           PluginCheckRules::StartProblem::missing, ENOENT },
    // As a copy that lost its permissions leaves it.
    CheckerCannotRunCase { "withoutItsExecutionBit", [] (const juce::File& folder)
                           {
                               const auto copy = folder.getChildFile ("velmarin-check");
                               PluginCheck::getCheckerFile().copyFileTo (copy);
                               copy.setExecutePermission (false);
                               return copy;
                           },
                           PluginCheckRules::StartProblem::notExecutable, EACCES }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
// One check at a time per file: parallel restores of one plug-in wait for the same checker, and
// each gets its answer.
TEST (PluginCheck, ParallelChecksOfOneFileShareOneChecker)
{
    const FreshCache cache;
    const auto& folder = cache.temporary.folder;
    const auto runs = folder.getChildFile ("runs.txt");
    const ScopedChecker checker (writeChecker (folder, "echo run >> '" + runs.getFullPathName() + "'\nsleep 1\nexec \"$CHECKER\" \"$@\""));
    const juce::File plugin (LoadingFixture::vst3 ("SynthThirtyParameters"));

    std::vector<PluginCheck::Result> results (3);
    std::vector<std::thread> restores;

    for (auto& result : results)
        restores.emplace_back ([&plugin, &result] { result = PluginCheck::check (plugin, {}); });

    for (auto& restore : restores)
        restore.join();

    EXPECT_EQ (numLines (runs), 1);

    for (const auto& result : results)
    {
        EXPECT_EQ (result.verdict, PluginCheckRules::Verdict::reported);
        EXPECT_TRUE (result.created);
        EXPECT_EQ (result.description.name, "Synth Thirty Parameters");
    }
}

// The time limit is for creating the plug-in, not for the checker's own work around it: a plug-in
// that takes six seconds to create loads, in both slots of a chain, and is remembered as fine.
TEST (PluginCheck, APluginThatTakesSixSecondsToCreateLoadsInAChainOfTwo)
{
    const FreshCache cache;
    const auto plugin = LoadingFixture::vst3 ("TakesSixSeconds");

    juce::XmlElement document ("ChainState");
    document.setAttribute ("MidiFile", plugin);
    document.setAttribute ("SynthFile", plugin);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);

    LoadingFixture fixture;
    restore (*fixture.processor, block);

    EXPECT_TRUE (fixture.alerts.empty()) << (fixture.alerts.empty() ? juce::String() : fixture.alerts[0].message);
    EXPECT_NE (fixture.processor->midiSlot.instance, nullptr);
    EXPECT_NE (fixture.processor->synthSlot.instance, nullptr);

    // The cache answers for it now, without a checker that could run.
    const auto installed = PluginCheck::getCheckerFile();
    const auto standIn = cache.temporary.folder.getChildFile (installed.getFileName());
    ASSERT_TRUE (installed.copyFileTo (standIn));
    ASSERT_TRUE (standIn.setLastModificationTime (installed.getLastModificationTime()));
    ASSERT_TRUE (standIn.setExecutePermission (false));
    const ScopedChecker notRunnable (standIn);
    EXPECT_EQ (PluginCheck::check (plugin, {}).verdict, PluginCheckRules::Verdict::reported);
}

// A plug-in may start a helper process while it loads (a licence daemon, a bridge). The check ends
// with its checker all the same, and takes the helpers it started with it.
TEST (PluginCheck, APluginThatStartsAHelperLoadsAndItsCheckLeavesNoProcessBehind)
{
    const FreshCache cache;
    const auto log = cache.temporary.folder.getChildFile ("helpers.txt");
    const ScopedEnvironmentVariable helperLog ("VELMARIN_FIXTURE_HELPER_LOG", log.getFullPathName().toStdString());

    {
        LoadingFixture fixture;
        fixture.processor->installPlugin (fixture.processor->synthSlot, LoadingFixture::vst3 ("StartsHelper"));
        EXPECT_TRUE (fixture.alerts.empty());
        EXPECT_NE (fixture.processor->synthSlot.instance, nullptr);
    }

    juce::StringArray lines;
    log.readLines (lines);
    lines.removeEmptyStrings();
    auto checkerHelpers = 0;

    for (const auto& line : lines)
    {
        const auto creator = line.upToFirstOccurrenceOf (" ", false, false).getIntValue();
        const auto helper = (pid_t) line.fromFirstOccurrenceOf (" ", false, false).getIntValue();

        // The helper of the instance in this process is this process's own to end.
        if (creator == (int) getpid())
        {
            kill (helper, SIGKILL);
            waitpid (helper, nullptr, 0);
            continue;
        }

        ++checkerHelpers;
        EXPECT_TRUE (endsSoon (helper)) << "a helper of the check is still running: " << line;
        kill (helper, SIGKILL);
    }

    EXPECT_GT (checkerHelpers, 0);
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
