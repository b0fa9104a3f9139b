/*
 * Checks EditorLayout as a pure calculation. Each row builds a State from page, view mode, message
 * bar flag and the two hosted editors' sizes, then constructs the layout from it. The test
 * compares the window size, the placement of each listed child and both hosted editors' top left
 * corners. Children are named by pointers to EditorLayout's Placement members, so one table row
 * can check any subset of them. A hosted editor counts as shown exactly when its expected corner
 * differs from the parked point.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace velmarin
{

// A failed row says what the layout does with the child rather than dumping its bytes.
void PrintTo (const EditorLayout::Placement& placement, std::ostream* out)
{
    // Each Change value prints a word, and a shown child also prints its bounds, so a mismatch
    // puts both rectangles side by side.
    switch (placement.change)
    {
        case EditorLayout::Placement::Change::keep:     *out << "kept"; break;
        case EditorLayout::Placement::Change::hide:     *out << "hidden"; break;
        case EditorLayout::Placement::Change::show:     *out << "shown at " << placement.bounds.toString(); break;
    }
}

namespace test
{

namespace
{
    using Placement = EditorLayout::Placement;
    using Size = std::optional<juce::Point<int>>;

    // An empty optional size means the slot has no hosted editor at all.
    const Size noEditor;
    const Placement hidden = Placement::hidden();
    // A default-constructed Placement, which the aboutPage row expects of the children the About
    // page covers.
    const Placement kept;
    // The corner of a hosted editor that is not shown; the test body treats every other corner as
    // shown.
    const juce::Point<int> parked (EditorLayout::parkedPosition, EditorLayout::parkedPosition);

    Placement at (int x, int y, int width, int height)     { return Placement::shownAt ({ x, y, width, height }); }

    struct Child
    {
        const char* name;
        // Pointer to one of EditorLayout's Placement members, applied with .* in the test, so a
        // row can name any child without a switch.
        Placement EditorLayout::* placement;
    };

    const Child menuButton { "menuButton", &EditorLayout::menuButton };
    const Child midiViewButton { "midiViewButton", &EditorLayout::midiViewButton };
    const Child bothViewButton { "bothViewButton", &EditorLayout::bothViewButton };
    const Child synthViewButton { "synthViewButton", &EditorLayout::synthViewButton };
    const Child aboutComponent { "aboutComponent", &EditorLayout::aboutComponent };
    const Child messageComponent { "messageComponent", &EditorLayout::messageComponent };
    const Child midiPluginButton { "midiPluginButton", &EditorLayout::midiPluginButton };
    const Child synthPluginButton { "synthPluginButton", &EditorLayout::synthPluginButton };

    // Arguments run page, view mode, message bar, MIDI editor size, synth editor size. In the rows
    // page 3 is the About page and 0 the main view, and modes 0, 1 and 2 show the MIDI column, the
    // synth column or both.
    EditorLayout::State stateOf (int page, int mode, bool messageBarShown, Size midiEditor, Size synthEditor)
    {
        EditorLayout::State state;
        state.page = page;
        state.viewMode = mode;
        state.messageBarShown = messageBarShown;
        state.midiEditorSize = midiEditor;
        state.synthEditorSize = synthEditor;
        return state;
    }

    struct CalculationCase
    {
        const char* name;
        EditorLayout::State state;
        juce::Point<int> size;
        // Only the listed children are checked, so a row lists just those its case is about.
        std::vector<std::pair<Child, Placement>> children;
        juce::Point<int> midiEditor, synthEditor;   // the hosted editors' top left corners
    };

    // The numbers of the window tests (EditorLayoutTest), from the state alone.
    const CalculationCase calculationCases[] {
        { "aboutPage", stateOf (3, 0, false, noEditor, noEditor), { 440, 370 },
          { { menuButton, at (310, 10, 120, 30) }, { aboutComponent, at (0, 50, 440, 320) },
            { midiViewButton, hidden }, { bothViewButton, hidden }, { synthViewButton, hidden },
            // The About page covers these and leaves them as they are.
            { messageComponent, kept }, { midiPluginButton, kept }, { synthPluginButton, kept } },
          parked, parked },
        { "aboutPageWithBothPlugins", stateOf (3, 2, false, juce::Point<int> (800, 600), juce::Point<int> (500, 300)), { 440, 370 },
          { { menuButton, at (310, 10, 120, 30) }, { aboutComponent, at (0, 50, 440, 320) } },
          parked, parked },
        { "midiOnlyEmpty", stateOf (0, 0, false, noEditor, noEditor), { 480, 450 },
          { { midiViewButton, at (10, 10, 60, 30) }, { bothViewButton, at (70, 10, 40, 30) }, { synthViewButton, at (110, 10, 60, 30) },
            { menuButton, at (350, 10, 120, 30) }, { midiPluginButton, at (120, 230, 240, 40) }, { synthPluginButton, hidden },
            { messageComponent, hidden }, { aboutComponent, hidden } },
          { 0, 50 }, parked },
        { "synthOnlyEmpty", stateOf (0, 1, false, noEditor, noEditor), { 480, 450 },
          { { midiPluginButton, hidden }, { synthPluginButton, at (120, 230, 240, 40) }, { messageComponent, hidden } },
          parked, { 0, 50 } },
        { "bothEmpty", stateOf (0, 2, false, noEditor, noEditor), { 960, 450 },
          { { midiViewButton, at (10, 10, 60, 30) }, { menuButton, at (830, 10, 120, 30) },
            { midiPluginButton, at (120, 230, 240, 40) }, { synthPluginButton, at (600, 230, 240, 40) } },
          { 0, 50 }, { 480, 50 } },
        { "synthOnlyNarrowEditor", stateOf (0, 1, false, noEditor, juce::Point<int> (300, 200)), { 480, 250 },
          { { midiPluginButton, hidden }, { synthPluginButton, hidden }, { messageComponent, hidden } },
          parked, { 0, 50 } },
        { "bothLoadedBeforePublishing", stateOf (0, 2, true, juce::Point<int> (800, 600), juce::Point<int> (500, 300)), { 1300, 680 },
          { { messageComponent, at (0, 50, 1300, 30) }, { midiPluginButton, hidden }, { synthPluginButton, hidden } },
          { 0, 80 }, { 800, 80 } },
        { "bothLoadedAndPublished", stateOf (0, 2, false, juce::Point<int> (800, 600), juce::Point<int> (500, 300)), { 1300, 650 },
          { { messageComponent, hidden } },
          { 0, 50 }, { 800, 50 } },
        { "midiEditorInHiddenColumn", stateOf (0, 1, true, juce::Point<int> (800, 600), juce::Point<int> (500, 300)), { 500, 380 },
          { { messageComponent, at (0, 50, 500, 30) } },
          parked, { 0, 80 } },
        { "synthEditorInHiddenColumn", stateOf (0, 0, true, juce::Point<int> (800, 600), juce::Point<int> (500, 300)), { 800, 680 },
          { { synthPluginButton, hidden } },
          { 0, 80 }, parked },
        { "oneEditorBesideAnEmptyColumn", stateOf (0, 2, false, noEditor, juce::Point<int> (300, 200)), { 960, 450 },
          { { midiPluginButton, at (120, 230, 240, 40) }, { synthPluginButton, hidden } },
          { 0, 50 }, { 480, 50 } },
        // The synth editor starts at the MIDI editor's right edge, but never left of the first column's end.
        { "narrowMidiEditor", stateOf (0, 2, true, juce::Point<int> (300, 200), juce::Point<int> (500, 300)), { 980, 380 },
          {}, { 0, 80 }, { 480, 80 } },
        { "wideMidiEditor", stateOf (0, 2, true, juce::Point<int> (700, 400), juce::Point<int> (500, 300)), { 1200, 480 },
          {}, { 0, 80 }, { 700, 80 } },
    };
}

class EditorLayoutCalculation : public ::testing::TestWithParam<CalculationCase> {};

TEST_P (EditorLayoutCalculation, GivesTheWindowsSizeAndEveryChildsPlace)
{
    const auto& param = GetParam();
    // Const, so the test only reads the fields the constructor filled in from the state.
    const EditorLayout layout (param.state);

    // Worked: midiOnlyEmpty is one 480-wide column below a 50-pixel header, 50 + 400 = 450 high.
    // bothLoadedBeforePublishing is 800 + 500 = 1300 wide and 50 header + 30 message bar + 600
    // tallest editor = 680 high. narrowMidiEditor is 480 + 500 = 980 wide, because the first
    // column never gets narrower than 480.
    EXPECT_EQ (layout.size, param.size);

    // Worked: a plug-in button is centred in its column, (480 - 240) / 2 = 120 across and 50 +
    // (400 - 40) / 2 = 230 down. In both mode the synth one moves right by the 480 column, to 600.
    // The menu button sits 130 from the right edge: 350 at 480 wide, 830 at 960, 310 at 440.
    for (const auto& [child, placement] : param.children)
        EXPECT_EQ (layout.*(child.placement), placement) << child.name;

    EXPECT_EQ (layout.midiEditorPosition, param.midiEditor);
    EXPECT_EQ (layout.synthEditorPosition, param.synthEditor);
    // The shown flags must agree with the positions: a parked corner means hidden, any other means
    // shown.
    EXPECT_EQ (layout.midiEditorShown, param.midiEditor != parked);
    EXPECT_EQ (layout.synthEditorShown, param.synthEditor != parked);
}

// Rows are named after their name field, so each name must be unique and usable as a gtest
// identifier.
INSTANTIATE_TEST_SUITE_P (Rows, EditorLayoutCalculation, ::testing::ValuesIn (calculationCases),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace test
} // namespace velmarin
