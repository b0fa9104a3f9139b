#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace velmarin
{

/** Where Velmarin's window puts everything, worked out from what it shows: the page, the view
    mode, whether the message bar is up and the hosted editors' sizes. It touches no component,
    so that the layout can be checked without a window.

    The window takes the size the layout asks for; the children's bounds are those for that size.
*/
class EditorLayout final
{
public:
    static constexpr int mainPage = 0;
    static constexpr int aboutPage = 3;

    /** Where a hosted editor waits while it must not be seen: it keeps its size and its parent. */
    static constexpr int parkedPosition = 10000;

    /** A column is never narrower than this, and an empty one is this tall below the header. */
    static constexpr int columnWidth = 480;
    static constexpr int emptyColumnHeight = 400;

    /** View mode 0 shows the MIDI column, 1 the synth column and 2 both, the MIDI column first. */
    static bool showsMidiColumn (int viewMode) noexcept     { return viewMode == 0 || viewMode == 2; }
    static bool showsSynthColumn (int viewMode) noexcept    { return viewMode == 1 || viewMode == 2; }

    /** What the layout follows. */
    struct State
    {
        int page = mainPage;
        int viewMode = 0;
        bool messageBarShown = false;

        /** The hosted editors' sizes; nothing while a slot has no editor. */
        std::optional<juce::Point<int>> midiEditorSize, synthEditorSize;
    };

    /** What the layout does with one child: shows it with its bounds, hides it, or leaves it as
        it is.
    */
    struct Placement
    {
        enum class Change
        {
            keep,
            hide,
            show
        };

        static Placement shownAt (juce::Rectangle<int> bounds) noexcept    { return { Change::show, bounds }; }
        static Placement hidden() noexcept                                  { return { Change::hide, {} }; }

        bool operator== (const Placement& other) const noexcept
        {
            return change == other.change && (change != Change::show || bounds == other.bounds);
        }

        bool operator!= (const Placement& other) const noexcept   { return ! operator== (other); }

        Change change = Change::keep;
        juce::Rectangle<int> bounds;
    };

    explicit EditorLayout (const State&);

    //==============================================================================
    juce::Point<int> size;

    Placement menuButton, midiViewButton, bothViewButton, synthViewButton, aboutComponent;

    /** The About page covers these and leaves them as they are. */
    Placement messageComponent, midiPluginButton, synthPluginButton;

    /** Whether each hosted editor shows in its column; one that does not waits in the park. */
    bool midiEditorShown = false, synthEditorShown = false;
    juce::Point<int> midiEditorPosition, synthEditorPosition;
};

} // namespace velmarin
