#pragma once

#include "panels/AboutComponent.h"
#include "panels/MenuButtonLookAndFeel.h"
#include "panels/MessageComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

class VelmarinAudioProcessor;
struct HostedSlot;

/** Velmarin's own window: a header with the view buttons and the menu button, and below it the
    hosted plug-ins' editors side by side, the MIDI plug-in's on the left. An empty column offers
    a button that picks a plug-in for it; the About page replaces the columns.

    Its size follows what it shows; the user cannot resize it.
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
    /** Appends to the menu one item per known name: the installed plug-in in the standard VST and
        VST3 folders whose file name starts with that name and is shortest. Items are sorted by
        path and numbered from firstItemId; their names and paths are kept under those ids.
    */
    void buildPluginMenu (juce::PopupMenu& menu, int firstItemId, const juce::StringArray& knownNames);

    /** The product names the two plug-in menus offer, in the order they are matched. */
    const juce::StringArray& getKnownMidiPlugins() const noexcept     { return knownMidiPlugins; }
    const juce::StringArray& getKnownSynthPlugins() const noexcept    { return knownSynthPlugins; }

    /** The item names and plug-in paths of the plug-in menus built so far, by item id. */
    const juce::HashMap<int, juce::String>& getMenuItemNames() const noexcept   { return menuItemNames; }
    const juce::HashMap<int, juce::String>& getMenuItemFiles() const noexcept   { return menuItemFiles; }

    /** What the plug-in menus and the main menu do with the item chosen. */
    static void pluginMenuFinished (int result, VelmarinAudioProcessorEditor* editor);
    static void mainMenuFinished (int result, VelmarinAudioProcessorEditor* editor);

    /** Stores the user's choice of automation slots for instances created from now on. */
    void chooseAutomationSlots (int slotCount);

    /** The main menu's text for the automatic choice of automation slots in this host. */
    juce::String describeAutomaticSlots() const;

private:
    void updateViewButtons();
    void fillKnownPluginLists();

    void showPluginMenu (juce::Button& button, int firstItemId, const juce::StringArray& knownNames, int browseVstId);
    void showMainMenu();
    static void browseForPlugin (int result, VelmarinAudioProcessorEditor& editor);
    static void installAndShow (juce::Component::SafePointer<VelmarinAudioProcessorEditor> editor,
                                VelmarinAudioProcessor& processor,
                                HostedSlot& slot,
                                const juce::String& path);

    void refreshHostedEditors();
    bool attachHostedEditor (HostedSlot& slot, bool shown);
    void placeHostedEditors();

    bool isOnMainPage() const;
    bool isMidiColumnShown() const;
    bool isSynthColumnShown() const;
    int getMessageBandHeight() const;

    //==============================================================================
    bool placing = false, handlingChildBounds = false;
    MenuButtonLookAndFeel menuLookAndFeel;
    VelmarinAudioProcessor& processor;
    juce::TextButton midiViewButton, synthViewButton, bothViewButton, menuButton;
    juce::TextButton midiPluginButton, synthPluginButton;
    MessageComponent messageComponent;
    AboutComponent aboutComponent;
    const int headerHeight = 50;
    juce::Value pageValue, viewModeValue;
    juce::HashMap<int, juce::String> menuItemNames { 101 }, menuItemFiles { 101 };
    juce::StringArray knownMidiPlugins, knownSynthPlugins;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarinAudioProcessorEditor)
};

} // namespace velmarin
