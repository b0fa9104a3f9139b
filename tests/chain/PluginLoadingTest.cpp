#include "chain/LoadFailureMessages.h"
#include "tests/support/LoadingFixture.h"

#include <gtest/gtest.h>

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
