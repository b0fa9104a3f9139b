#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

class VelmarinAudioProcessor;
class VelmarinAudioProcessorEditor;
struct HostedSlot;

/** The hosted plug-ins' editors in the main editor's columns: which of them are attached to the
    window, where they sit (in their column, or parked out of sight), and a hosted editor's own
    size changes, which the window follows.

    The slots own nothing here: a slot's editor belongs to the main editor while that lives.
*/
class HostedEditorColumns final
{
public:
    HostedEditorColumns (VelmarinAudioProcessorEditor& mainEditor, VelmarinAudioProcessor& processor);

    /** Deletes hosted editors made before the main editor existed, which were made for no window;
        refresh() makes fresh ones for the columns that are shown.
    */
    void deleteEditorsMadeForNoWindow();

    /** Attaches the editors of the columns shown, creating those that a ready slot lacks (a
        GenericHostedEditor for a plug-in that brings none Velmarin can embed), and places every
        editor; lays the window out again when an editor was attached.
    */
    void refresh();

    /** Puts each hosted editor in its column or in the park, as the window's layout says. */
    void place();

    /** A hosted editor that resized itself makes the window fit it again. */
    void childBoundsChanged (juce::Component* child);

    /** For the main editor's end: takes the hosted editors out of the window, then deletes them. */
    void detachEditors();
    void deleteEditors();

private:
    bool attach (HostedSlot& slot, bool shown);

    //==============================================================================
    VelmarinAudioProcessorEditor& mainEditor;
    VelmarinAudioProcessor& processor;
    bool placing = false, handlingChildBounds = false;

    JUCE_DECLARE_NON_COPYABLE (HostedEditorColumns)
};

} // namespace velmarin
