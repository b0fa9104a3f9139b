#include "editor/EditorLayout.h"

namespace velmarin
{

namespace
{
    constexpr int headerHeight = 50;
    constexpr int messageBandHeight = 30;
    constexpr int pluginButtonWidth = 240;
    constexpr int pluginButtonInset = 120;

    // A shown column's width and bottom edge. An empty column has room for its plug-in button; a
    // narrow editor still gets a full column.
    juce::Point<int> columnOf (const std::optional<juce::Point<int>>& editorSize, bool shown)
    {
        if (! shown)
            return {};

        if (! editorSize.has_value())
            return { EditorLayout::columnWidth, headerHeight + EditorLayout::emptyColumnHeight };

        return { juce::jmax (EditorLayout::columnWidth, editorSize->x), headerHeight + editorSize->y };
    }

    // A column with a hosted editor shows the editor instead of its button.
    EditorLayout::Placement pluginButtonOf (const std::optional<juce::Point<int>>& editorSize, juce::Rectangle<int> bounds)
    {
        return editorSize.has_value() ? EditorLayout::Placement::hidden() : EditorLayout::Placement::shownAt (bounds);
    }
}

//==============================================================================
EditorLayout::EditorLayout (const State& state)
{
    const auto mode = state.viewMode;
    const auto band = state.messageBarShown ? messageBandHeight : 0;

    size = { 440, 370 };

    if (state.page != aboutPage)
    {
        const auto midiColumn = columnOf (state.midiEditorSize, showsMidiColumn (mode));
        const auto synthColumn = columnOf (state.synthEditorSize, showsSynthColumn (mode));
        size = { juce::jmax (columnWidth, midiColumn.x + synthColumn.x),
                 juce::jmax (midiColumn.y, synthColumn.y) + band };
    }

    const auto width = size.x;
    const auto height = size.y;

    // The header: the view buttons from the left as one segmented control, the menu button right.
    const auto headerBottom = juce::jmin (height, headerHeight);
    const auto buttonHeight = juce::jmax (headerBottom - 20, 0);
    const auto room = juce::jmax (width - 20, 0);
    const auto menuWidth = juce::jmin (room, 120);
    const auto midiViewWidth = juce::jmin (room - menuWidth, 60);
    const auto bothViewWidth = juce::jmin (room - menuWidth - midiViewWidth, 40);
    const auto synthViewWidth = juce::jmin (room - menuWidth - midiViewWidth - bothViewWidth, 60);

    menuButton = Placement::shownAt ({ room + 10 - menuWidth, 10, menuWidth, buttonHeight });

    if (state.page == aboutPage)
    {
        midiViewButton = bothViewButton = synthViewButton = Placement::hidden();
        aboutComponent = Placement::shownAt ({ 0, headerBottom, width, height - headerBottom });
    }
    else
    {
        midiViewButton = Placement::shownAt ({ 10, 10, midiViewWidth, buttonHeight });
        bothViewButton = Placement::shownAt ({ 10 + midiViewWidth, 10, bothViewWidth, buttonHeight });
        synthViewButton = Placement::shownAt ({ 10 + midiViewWidth + bothViewWidth, 10, synthViewWidth, buttonHeight });
        aboutComponent = Placement::hidden();

        messageComponent = state.messageBarShown
                               ? Placement::shownAt ({ 0, headerBottom, juce::jmax (width, 0), juce::jmin (height - headerBottom, messageBandHeight) })
                               : Placement::hidden();

        // The plug-in buttons sit in the middle of their columns' height.
        const auto gap = juce::jmax ((height - headerHeight - 60) / 2, 0);
        const auto buttonY = gap + headerBottom + 10;
        const auto pluginButtonHeight = juce::jmax (height - headerBottom - (2 * gap + 20), 0);
        const auto rightColumn = juce::jmin (width, columnWidth);

        // The button of a column that the mode leaves out is hidden.
        if (showsMidiColumn (mode))
            midiPluginButton = pluginButtonOf (state.midiEditorSize, { pluginButtonInset, buttonY, pluginButtonWidth, pluginButtonHeight });
        else if (showsSynthColumn (mode))
            midiPluginButton = Placement::hidden();

        if (showsSynthColumn (mode))
            synthPluginButton = pluginButtonOf (state.synthEditorSize,
                                                { width + pluginButtonInset - rightColumn, buttonY,
                                                  juce::jmax (rightColumn - pluginButtonWidth, 0), pluginButtonHeight });
        else if (showsMidiColumn (mode))
            synthPluginButton = Placement::hidden();
    }

    // The hosted editors show on the main page only, below the message bar when it is up. The
    // synth editor starts at the MIDI editor's right edge, but never left of the first column's end.
    const auto top = headerHeight + band;
    const juce::Point<int> park (parkedPosition, parkedPosition);

    midiEditorShown = state.page == mainPage && showsMidiColumn (mode);
    synthEditorShown = state.page == mainPage && showsSynthColumn (mode);

    const auto synthX = midiEditorShown ? juce::jmax (columnWidth, state.midiEditorSize.value_or (juce::Point<int>()).x) : 0;

    midiEditorPosition = midiEditorShown ? juce::Point<int> (0, top) : park;
    synthEditorPosition = synthEditorShown ? juce::Point<int> (synthX, top) : park;
}

} // namespace velmarin
