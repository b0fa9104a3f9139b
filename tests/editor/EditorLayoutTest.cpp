/*
 * Drives a real editor through EditorFixture and checks the same things as the calculation table:
 * window size, the bounds of each listed child and the bounds of the two hosted editors. Each row
 * loads fixture plug-ins into the slots and sets whether host parameters were created. It then
 * opens the editor in one view mode and switches mode and page afterwards, so the layout must
 * follow changes made while the editor is open. Further tests cover where the synth editor goes
 * beside a MIDI editor of a given width, that the About page creates no hosted editor, that a new
 * editor opens on the main page, and how the three view buttons act as one radio group.
 */
#include "tests/editor/EditorFixture.h"

namespace velmarin::test
{

namespace
{
    using Bounds = std::optional<juce::Rectangle<int>>;
    // An empty optional marks a child that is not shown, or a slot whose hosted editor does not
    // exist.
    const Bounds hidden;
    // Hosted editors of a hidden column are moved to this point and keep their size.
    const juce::Point<int> parked (10000, 10000);

    struct LayoutCase
    {
        const char* name;
        // A null name leaves the slot empty.
        const char* midiPlugin;         // a fixture loaded into the MIDI slot, or none
        const char* synthPlugin;
        // Copied into the processor before the editor opens. In the rows with both plug-ins, false
        // leaves a 30-pixel message bar under the header, which moves the hosted editors from y 50
        // to y 80.
        bool hostParametersCreated;
        int openMode;                   // the view mode when the editor opens
        int mode;                       // the view mode chosen afterwards
        int page;                       // the page chosen last
        juce::Point<int> size;
        std::vector<std::pair<Child, Bounds>> children;
        Bounds midiEditor, synthEditor; // the hosted editors; none when the slot has no editor
    };

    // Header buttons of a 480-wide window, in the order MIDI, synth, both: 10 to 70, 110 to 170
    // and 70 to 110, so the both button sits between the other two.
    const juce::Rectangle<int> headerOf480[] { { 10, 10, 60, 30 }, { 110, 10, 60, 30 }, { 70, 10, 40, 30 } };
}

// Inside this namespace the name EditorLayout refers to this fixture, not to the layout class.
class EditorLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (EditorLayout, SizeAndChildrenFollowPageModeAndHostedEditors)
{
    const auto& param = GetParam();
    EditorFixture fixture;

    if (param.midiPlugin != nullptr)
        fixture.loadMidi (param.midiPlugin);

    if (param.synthPlugin != nullptr)
        fixture.loadSynth (param.synthPlugin);

    // The message is only streamed when the assertion fails, so alerts[0] is read only when an
    // alert exists.
    ASSERT_TRUE (fixture.alerts.empty()) << fixture.alerts[0].message;
    fixture.processor->hostParametersCreated = param.hostParametersCreated;
    // The open mode is set before openEditor so the editor starts in it; mode and page then change
    // while the editor is open.
    fixture.processor->setViewMode (param.openMode);

    auto& editor = fixture.openEditor();
    fixture.processor->setViewMode (param.mode);
    // Page is set last, so a row with page 3 checks the About page over whichever mode was chosen
    // before it.
    fixture.processor->setPage (param.page);

    EXPECT_EQ (editor.getWidth(), param.size.x);
    EXPECT_EQ (editor.getHeight(), param.size.y);

    for (const auto& [child, bounds] : param.children)
        EXPECT_EQ (fixture.shownBounds (child), bounds) << nameOf (child);

    // A slot without a hosted editor compares as hidden, the same value a row uses for a child
    // that is not shown.
    auto boundsOf = [] (const juce::Component* hostedEditor)
    {
        return hostedEditor != nullptr ? Bounds (hostedEditor->getBounds()) : hidden;
    };

    EXPECT_EQ (boundsOf (fixture.processor->midiSlot.editor), param.midiEditor);
    EXPECT_EQ (boundsOf (fixture.processor->synthSlot.editor), param.synthEditor);

    // Every hosted editor, parked or not, must be a child of the main editor.
    for (auto* hostedEditor : { fixture.processor->midiSlot.editor, fixture.processor->synthSlot.editor })
        if (hostedEditor != nullptr)
            EXPECT_EQ (hostedEditor->getParentComponent(), &editor);
}

// Worked: midiEditorInHiddenColumn shows only the synth column, so the window is 500 wide and 50
// header + 30 message bar + 300 = 380 high. The 800x600 MIDI editor waits at the parked point with
// its size intact.
INSTANTIATE_TEST_SUITE_P (Rows, EditorLayout, ::testing::Values (
    LayoutCase { "aboutPage", nullptr, nullptr, false, 0, 0, 3, { 440, 370 },
                 { { Child::menuButton, juce::Rectangle<int> (310, 10, 120, 30) },
                   { Child::aboutComponent, juce::Rectangle<int> (0, 50, 440, 320) },
                   { Child::midiViewButton, hidden }, { Child::bothViewButton, hidden }, { Child::synthViewButton, hidden } },
                 hidden, hidden },
    // Both hosted editors exist and are parked where they keep their size.
    LayoutCase { "aboutPageWithBothPlugins", "MidiTenParameters", "SynthThirtyParameters", false, 2, 2, 3, { 440, 370 },
                 { { Child::menuButton, juce::Rectangle<int> (310, 10, 120, 30) },
                   { Child::aboutComponent, juce::Rectangle<int> (0, 50, 440, 320) },
                   { Child::midiViewButton, hidden } },
                 juce::Rectangle<int> (parked.x, parked.y, 800, 600), juce::Rectangle<int> (parked.x, parked.y, 500, 300) },
    LayoutCase { "midiOnlyEmpty", nullptr, nullptr, false, 0, 0, 0, { 480, 450 },
                 { { Child::midiViewButton, headerOf480[0] }, { Child::synthViewButton, headerOf480[1] },
                   { Child::bothViewButton, headerOf480[2] }, { Child::menuButton, juce::Rectangle<int> (350, 10, 120, 30) },
                   { Child::midiPluginButton, juce::Rectangle<int> (120, 230, 240, 40) }, { Child::synthPluginButton, hidden },
                   { Child::messageComponent, hidden }, { Child::aboutComponent, hidden } },
                 hidden, hidden },
    LayoutCase { "synthOnlyEmpty", nullptr, nullptr, false, 1, 1, 0, { 480, 450 },
                 { { Child::midiPluginButton, hidden }, { Child::synthPluginButton, juce::Rectangle<int> (120, 230, 240, 40) },
                   { Child::messageComponent, hidden } },
                 hidden, hidden },
    LayoutCase { "bothEmpty", nullptr, nullptr, false, 2, 2, 0, { 960, 450 },
                 { { Child::midiViewButton, headerOf480[0] }, { Child::menuButton, juce::Rectangle<int> (830, 10, 120, 30) },
                   { Child::midiPluginButton, juce::Rectangle<int> (120, 230, 240, 40) },
                   { Child::synthPluginButton, juce::Rectangle<int> (600, 230, 240, 40) } },
                 hidden, hidden },
    // A narrow editor is given a full column.
    LayoutCase { "synthOnlyNarrowEditor", nullptr, "SmallEditorSynth", false, 1, 1, 0, { 480, 250 },
                 { { Child::midiPluginButton, hidden }, { Child::synthPluginButton, hidden }, { Child::messageComponent, hidden } },
                 hidden, juce::Rectangle<int> (0, 50, 300, 200) },
    LayoutCase { "bothLoadedBeforePublishing", "MidiTenParameters", "SynthThirtyParameters", false, 2, 2, 0, { 1300, 680 },
                 { { Child::messageComponent, juce::Rectangle<int> (0, 50, 1300, 30) },
                   { Child::midiPluginButton, hidden }, { Child::synthPluginButton, hidden } },
                 juce::Rectangle<int> (0, 80, 800, 600), juce::Rectangle<int> (800, 80, 500, 300) },
    LayoutCase { "bothLoadedAndPublished", "MidiTenParameters", "SynthThirtyParameters", true, 2, 2, 0, { 1300, 650 },
                 { { Child::messageComponent, hidden } },
                 juce::Rectangle<int> (0, 50, 800, 600), juce::Rectangle<int> (800, 50, 500, 300) },
    // The MIDI editor stays where it was attached, parked, while its column is hidden.
    LayoutCase { "midiEditorInHiddenColumn", "MidiTenParameters", "SynthThirtyParameters", false, 2, 1, 0, { 500, 380 },
                 { { Child::messageComponent, juce::Rectangle<int> (0, 50, 500, 30) } },
                 juce::Rectangle<int> (parked.x, parked.y, 800, 600), juce::Rectangle<int> (0, 80, 500, 300) },
    LayoutCase { "synthEditorInHiddenColumn", "MidiTenParameters", "SynthThirtyParameters", false, 2, 0, 0, { 800, 680 },
                 { { Child::synthPluginButton, hidden } },
                 juce::Rectangle<int> (0, 80, 800, 600), juce::Rectangle<int> (parked.x, parked.y, 500, 300) },
    // A hidden column that never showed gets no hosted editor at all.
    LayoutCase { "synthLoadedMidiShown", nullptr, "SmallEditorSynth", false, 0, 0, 0, { 480, 450 },
                 { { Child::midiPluginButton, juce::Rectangle<int> (120, 230, 240, 40) }, { Child::synthPluginButton, hidden } },
                 hidden, hidden },
    // A plug-in without an editor of its own gets the generic one, as tall as an empty column.
    LayoutCase { "pluginWithoutEditorGetsTheGenericOne", nullptr, "NoEditorSynth", false, 1, 1, 0, { 480, 450 },
                 { { Child::synthPluginButton, hidden } },
                 hidden, juce::Rectangle<int> (0, 50, 480, 400) },
    LayoutCase { "oneEditorBesideAnEmptyColumn", nullptr, "SmallEditorSynth", false, 2, 2, 0, { 960, 450 },
                 { { Child::midiPluginButton, juce::Rectangle<int> (120, 230, 240, 40) }, { Child::synthPluginButton, hidden } },
                 hidden, juce::Rectangle<int> (480, 50, 300, 200) }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct SynthPlacementCase
{
    const char* name;
    const char* midiPlugin;
    int mode;
    // Expected bounds of both hosted editors; a parked one keeps its size at 10000, 10000.
    juce::Rectangle<int> midiEditor, synthEditor;
};

class SynthEditorPlacement : public ::testing::TestWithParam<SynthPlacementCase> {};

// The synth editor starts at the MIDI editor's right edge, but never left of the first column's end.
TEST_P (SynthEditorPlacement, FollowsTheMidiEditorsWidth)
{
    const auto& param = GetParam();
    EditorFixture fixture;
    // The MIDI slot gets the row's plug-in, whose editor width decides where the synth editor
    // starts.
    placeInstance (fixture.processor->midiSlot, param.midiPlugin);
    fixture.loadSynth ("SynthThirtyParameters");
    // Both mode before opening, so both hosted editors are created; the row's mode is applied
    // afterwards.
    fixture.processor->setViewMode (2);

    fixture.openEditor();
    fixture.processor->setViewMode (param.mode);

    ASSERT_NE (fixture.processor->midiSlot.editor, nullptr);
    ASSERT_NE (fixture.processor->synthSlot.editor, nullptr);
    // Worked: a 300-wide MIDI editor leaves the synth editor at x 480, the end of the first
    // column, while a 700-wide one pushes it to x 700. Both sit at y 80, below the message bar.
    EXPECT_EQ (fixture.processor->midiSlot.editor->getBounds(), param.midiEditor);
    EXPECT_EQ (fixture.processor->synthSlot.editor->getBounds(), param.synthEditor);
}

// synthAloneStartsAtTheLeft checks that in synth-only mode the synth editor moves to x 0 while the
// 700x400 MIDI editor is parked.
INSTANTIATE_TEST_SUITE_P (Rows, SynthEditorPlacement, ::testing::Values (
    SynthPlacementCase { "narrowMidiEditor", "SmallEditorSynth", 2, { 0, 80, 300, 200 }, { 480, 80, 500, 300 } },
    SynthPlacementCase { "wideMidiEditor", "WideEditorSynth", 2, { 0, 80, 700, 400 }, { 700, 80, 500, 300 } },
    SynthPlacementCase { "synthAloneStartsAtTheLeft", "WideEditorSynth", 1, { 10000, 10000, 700, 400 }, { 0, 80, 500, 300 } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (EditorPages, TheAboutPageCreatesNoHostedEditor)
{
    EditorFixture fixture;
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");

    fixture.openEditor();
    // Opened in the default mode, the synth column is not shown, so no synth editor exists yet.
    ASSERT_EQ (fixture.processor->synthSlot.editor, nullptr);

    fixture.processor->setPage (3);
    fixture.processor->setViewMode (2);
    // Switching to both mode while the About page is up still creates none.
    EXPECT_EQ (fixture.processor->synthSlot.editor, nullptr);

    fixture.processor->setPage (0);
    ASSERT_NE (fixture.processor->synthSlot.editor, nullptr);
    // Returning to the main page creates it, beside the 800-wide MIDI editor and below the message
    // bar.
    EXPECT_EQ (fixture.processor->synthSlot.editor->getBounds(), juce::Rectangle<int> (800, 80, 500, 300));
}

TEST (EditorPages, ANewEditorOpensOnTheMainView)
{
    EditorFixture fixture;
    fixture.openEditor();
    fixture.processor->setPage (3);
    fixture.closeEditor();

    // Closing the editor has put the page back to 0.
    EXPECT_EQ (static_cast<int> (fixture.processor->getPageValue().getValue()), 0);

    fixture.processor->setPage (3);
    auto& editor = fixture.openEditor();

    // Even a page set while no editor was open is reset when one opens. The 480 width is the main
    // view's single column, not the About page's 440.
    EXPECT_EQ (static_cast<int> (fixture.processor->getPageValue().getValue()), 0);
    EXPECT_EQ (editor.getWidth(), 480);
}

TEST (EditorViewButtons, TheSelectedButtonFollowsTheViewModeFromAnyOrigin)
{
    EditorFixture fixture;
    // Mode is set before opening, so the first entry checks the selection the editor starts with.
    fixture.processor->setViewMode (1);
    fixture.openEditor();

    // Each transition is checked in turn; the first entry repeats the mode already set, and the
    // last returns to synth from MIDI.
    const std::pair<int, Child> modes[] { { 1, Child::synthViewButton }, { 2, Child::bothViewButton },
                                         { 0, Child::midiViewButton }, { 1, Child::synthViewButton } };

    for (const auto& [mode, selected] : modes)
    {
        fixture.processor->setViewMode (mode);

        for (auto child : { Child::midiViewButton, Child::synthViewButton, Child::bothViewButton })
        {
            EXPECT_EQ (fixture.button (child).getToggleState(), child == selected) << "mode " << mode << ", " << nameOf (child);
            // All three buttons share radio group 2001, so turning one on turns the others off.
            EXPECT_EQ (fixture.button (child).getRadioGroupId(), 2001);
        }
    }

    // One segmented control, left to right: MIDI, both, synth.
    const std::tuple<Child, bool, bool> edges[] { { Child::midiViewButton, false, true },
                                                 { Child::bothViewButton, true, true },
                                                 { Child::synthViewButton, true, false } };

    // The connected edges make the three buttons draw as one control: the outer ends are free and
    // the middle button is joined on both sides.
    for (const auto& [child, left, right] : edges)
    {
        EXPECT_EQ (fixture.button (child).isConnectedOnLeft(), left) << nameOf (child);
        EXPECT_EQ (fixture.button (child).isConnectedOnRight(), right) << nameOf (child);
    }

    EXPECT_EQ (fixture.button (Child::midiViewButton).getButtonText(), "MIDI");
}

} // namespace velmarin::test
