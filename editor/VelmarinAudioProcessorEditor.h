#pragma once

#include "editor/EditorLayout.h"
#include "editor/HostedEditorColumns.h"
#include "editor/MainMenu.h"
#include "editor/PluginMenus.h"
#include "panels/AboutComponent.h"
#include "panels/MenuButtonLookAndFeel.h"
#include "panels/MessageComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

class VelmarinAudioProcessor;

/** Velmarin's own window: a header with the view buttons and the menu button, and below it the
    hosted plug-ins' editors side by side, the MIDI plug-in's on the left. An empty column offers
    a button that picks a plug-in for it; the About page replaces the columns.

    Its size follows what it shows; the user cannot resize it. The layout, the plug-in menus, the
    main menu and the hosted editors' columns each have a class of their own; this one composes
    them.
*/
class VelmarinAudioProcessorEditor final : public juce::AudioProcessorEditor,
                                           public juce::Button::Listener,
                                           public juce::DragAndDropContainer,
                                           public juce::Timer,
                                           public juce::Value::Listener,
                                           public juce::ComponentListener
{
public:
    explicit VelmarinAudioProcessorEditor (VelmarinAudioProcessor&);
    ~VelmarinAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;

    /** Sets the size that the page, the view mode and the hosted editors call for, then lays out
        the header and the plug-in buttons.
    */
    void resized() override;

    /** A hosted editor that resized itself makes the window fit it again. */
    void childBoundsChanged (juce::Component*) override;

    void timerCallback() override;
    void valueChanged (juce::Value&) override;
    void buttonClicked (juce::Button*) override;
    void buttonStateChanged (juce::Button*) override {}
    void componentMovedOrResized (juce::Component&, bool, bool) override {}

    //==============================================================================
    /** The layout for what the window shows now. */
    EditorLayout getLayout() const;

    /** Attaches the hosted editors that the columns shown call for, and lays the window out again. */
    void updateLayout();

    //==============================================================================
    /** Appends to the menu one item per known name: the installed plug-in in the standard VST and
        VST3 folders whose file name starts with that name and is shortest, or each fitting plug-in
        of such a file that holds several. Items are sorted by path and numbered from firstItemId;
        their names, paths and plug-in names are kept under those ids.
    */
    void buildPluginMenu (juce::PopupMenu& menu, int firstItemId, const juce::StringArray& knownNames)
    {
        pluginMenus.buildMenu (menu, firstItemId, knownNames);
    }

    /** Browse's step after a file was chosen: see PluginMenus::offerPluginsOf. */
    void offerPluginsOf (const juce::String& path, bool forMidiSlot)    { pluginMenus.offerPluginsOf (path, forMidiSlot); }
    const juce::PopupMenu& getLastChoiceMenu() const noexcept           { return pluginMenus.getLastChoiceMenu(); }

    /** The product names the two plug-in menus offer, in the order they are matched. */
    const juce::StringArray& getKnownMidiPlugins() const noexcept     { return pluginMenus.getKnownMidiPlugins(); }
    const juce::StringArray& getKnownSynthPlugins() const noexcept    { return pluginMenus.getKnownSynthPlugins(); }

    /** The item names and plug-in paths of the plug-in menus built so far, by item id. */
    const juce::HashMap<int, juce::String>& getMenuItemNames() const noexcept   { return pluginMenus.getMenuItemNames(); }
    const juce::HashMap<int, juce::String>& getMenuItemFiles() const noexcept   { return pluginMenus.getMenuItemFiles(); }
    const juce::HashMap<int, juce::String>& getMenuItemPlugins() const noexcept { return pluginMenus.getMenuItemPlugins(); }

    /** What the plug-in menus and the main menu do with the item chosen. */
    static void pluginMenuFinished (int result, VelmarinAudioProcessorEditor* editor);
    static void mainMenuFinished (int result, VelmarinAudioProcessorEditor* editor);

    /** Stores the user's choice of automation slots for instances created from now on. */
    void chooseAutomationSlots (int slotCount)                        { mainMenu.chooseAutomationSlots (slotCount); }

    /** The main menu's text for the automatic choice of automation slots in this host. */
    juce::String describeAutomaticSlots() const                       { return mainMenu.describeAutomaticSlots(); }

private:
    void updateViewButtons();
    bool isMessageBarShown() const;

    //==============================================================================
    MenuButtonLookAndFeel menuLookAndFeel;
    VelmarinAudioProcessor& processor;
    juce::TextButton midiViewButton, synthViewButton, bothViewButton, menuButton;
    juce::TextButton midiPluginButton, synthPluginButton;
    MessageComponent messageComponent;
    AboutComponent aboutComponent;
    juce::Value pageValue, viewModeValue;
    PluginMenus pluginMenus;
    MainMenu mainMenu;
    HostedEditorColumns hostedEditors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarinAudioProcessorEditor)
};

} // namespace velmarin
