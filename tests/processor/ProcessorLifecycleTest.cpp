/*
 * Checks the audio processor's fixed surface and lifecycle. It covers a fresh instance's identity,
 * buses, UI state and empty slots, its one fixed program, and which bus layouts it accepts. It
 * also checks that page and view-mode values notify once per real change, the order in which
 * hosted instances are deleted, and that createEditor hands back an editor that is already open.
 * Most tests build their own processor; the destruction cases use ChainFixture, so that deleted
 * doubles write into a journal that outlives the processor.
 */
#include "tests/support/ChainFixture.h"

#include "processor/ProcessorIds.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    using SlotState = ChainFixture::SlotState;
}

// A fresh processor hosts nothing, exposes no parameters and has not created host parameters yet.
// Its UI state holds column mode 0 and a non-empty notice, but no page index.
TEST (Processor, NewInstanceIsAnInstrumentWithoutParametersOrPlugins)
{
    VelmarinAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Velmarin");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_TRUE (processor.getParameters().isEmpty());
    EXPECT_EQ (processor.midiSlot.instance, nullptr);
    EXPECT_EQ (processor.synthSlot.instance, nullptr);
    EXPECT_FALSE (processor.hostParametersCreated);

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    // The -1 default makes a missing property fail the check instead of reading as 0.
    EXPECT_EQ ((int) processor.uiState.getProperty (ids::columnMode(), -1), 0);
    EXPECT_FALSE (processor.uiState.hasProperty (ids::pageIndex()));
    EXPECT_TRUE (processor.uiState.getProperty (ids::noticeText()).toString().isNotEmpty());
}

TEST (Processor, ProgramsAreFixed)
{
    VelmarinAudioProcessor processor;

    // Indices out of range (-1, 7) as well as in range are tried. For each one the setter and the
    // rename must have no effect, so the program stays 0 and every index reports the same name.
    for (auto index : { -1, 0, 1, 7 })
    {
        processor.setCurrentProgram (index);
        processor.changeProgramName (index, "changed");
        EXPECT_EQ (processor.getCurrentProgram(), 0);
        EXPECT_EQ (processor.getProgramName (index), "Velmarin");
    }

    EXPECT_EQ (processor.getNumPrograms(), 1);
}

TEST (Processor, AcceptsMonoOrStereoOutputWithAnyInput)
{
    using Set = juce::AudioChannelSet;
    // An empty output means the layout has no output bus at all.
    struct Case { Set input; std::optional<Set> output; bool supported; };

    // Any input, even disabled or 5.1, is accepted as long as the one output bus is mono or
    // stereo. A 5.1, disabled or missing output is refused.
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), true },
        { Set::create5point1(), Set::mono(), true },
        { Set::disabled(), Set::stereo(), true },
        { Set::stereo(), Set::create5point1(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::stereo(), std::nullopt, false },
    };

    VelmarinAudioProcessor processor;

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);

        if (c.output.has_value())
            layout.outputBuses.add (*c.output);

        // The message names the failing pair, for example "Stereo -> no bus".
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported)
            << c.input.getDescription() << " -> " << (c.output ? c.output->getDescription() : juce::String ("no bus"));
    }
}

TEST (Processor, PageAndViewModeValuesFollowTheStateSynchronously)
{
    VelmarinAudioProcessor processor;
    // These Values must already show the new number when setPage or setViewMode returns, without
    // waiting for a message loop.
    auto page = processor.getPageValue();
    auto mode = processor.getViewModeValue();

    EXPECT_EQ ((int) page.getValue(), 0);

    struct Counter : juce::Value::Listener
    {
        int calls = 0;
        void valueChanged (juce::Value&) override { ++calls; }
    } pageListener, modeListener;

    page.addListener (&pageListener);
    mode.addListener (&modeListener);

    // Each setter is called twice with the same value, and each listener must count 1, so setting
    // an equal value must not notify again.
    processor.setPage (3);
    processor.setPage (3);
    processor.setViewMode (2);
    processor.setViewMode (2);

    EXPECT_EQ ((int) page.getValue(), 3);
    EXPECT_EQ ((int) mode.getValue(), 2);
    EXPECT_EQ (pageListener.calls, 1);
    EXPECT_EQ (modeListener.calls, 1);

    // The listeners are locals declared after the Values and destroyed before them, so they are
    // detached first.
    page.removeListener (&pageListener);
    mode.removeListener (&modeListener);
}

// The two slot states, and the journal lines that deleting the processor must produce, in order.
struct DestructionCase
{
    SlotState midi, synth;
    std::vector<juce::String> deleted;
};

class ProcessorDestruction : public ::testing::TestWithParam<DestructionCase> {};

std::string nameOfCase (const ::testing::TestParamInfo<DestructionCase>& info)
{
    // The array follows the SlotState order empty, loaded, ready, so the cast indexes it; {ready,
    // loaded} is named "midiReadySynthLoaded".
    const char* const states[] { "Empty", "Loaded", "Ready" };
    return std::string ("midi") + states[(int) info.param.midi] + "Synth" + states[(int) info.param.synth];
}

TEST_P (ProcessorDestruction, DeletesTheInstancesThatExistMidiFirst)
{
    ChainFixture chain;
    // The synth is filled before the midi slot, so a midi-first journal can only come from the
    // processor's destructor, not from creation order.
    chain.fillSynth (GetParam().synth);
    chain.fillMidi (GetParam().midi);

    // Resetting runs the processor's destructor; each double appends "<name> deleted" to the
    // fixture's journal as it goes.
    chain.processor.reset();

    EXPECT_EQ (chain.journal.calls, GetParam().deleted);
}

// Empty slots add nothing, while loaded and ready instances are both deleted, so readiness does
// not change what gets deleted.
INSTANTIATE_TEST_SUITE_P (SlotStates, ProcessorDestruction, ::testing::Values (
    DestructionCase { SlotState::empty, SlotState::empty, {} },
    DestructionCase { SlotState::loaded, SlotState::empty, { "midi deleted" } },
    DestructionCase { SlotState::empty, SlotState::ready, { "synth deleted" } },
    DestructionCase { SlotState::ready, SlotState::loaded, { "midi deleted", "synth deleted" } },
    DestructionCase { SlotState::ready, SlotState::ready, { "midi deleted", "synth deleted" } }),
    nameOfCase);

// While an editor is open, createEditor returns that same object. Once its owner deletes it,
// mainEditor must be null so that the next call builds a new one.
TEST (Processor, CreateEditorReturnsTheOpenEditorUntilItCloses)
{
    VelmarinAudioProcessor processor;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    // The second pointer is not wrapped, because it is the object that editor already owns.
    EXPECT_EQ (processor.createEditor(), editor.get());

    editor.reset();
    EXPECT_EQ (processor.mainEditor, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> reopened (processor.createEditor());
    EXPECT_NE (reopened, nullptr);
}

} // namespace velmarin::test
