#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmarin
{

class VelmarinAudioProcessor;
class VelmarinAudioProcessorEditor;
struct HostedSlot;

/** The menus of the empty columns' plug-in buttons: the known plug-ins installed in the standard
    VST and VST3 folders, the installed LV2 plug-ins that may fill the slot, and Browse for any
    other file or LV2 bundle. The plug-in chosen is installed into the
    column's slot and its editor shown.

    A file that holds several plug-ins is listed as each plug-in in it that fits the slot, once a
    check has listed them; Browse on such a file offers the fitting ones in a menu of their own.
*/
class PluginMenus final
{
public:
    PluginMenus (VelmarinAudioProcessorEditor& mainEditor, VelmarinAudioProcessor& processor);

    /** Shows the menu of the MIDI or the synth column below its button. */
    void showMidiMenu (juce::Button& button);
    void showSynthMenu (juce::Button& button);

    /** Appends to the menu one item per known name: the installed plug-in in the standard VST and
        VST3 folders whose file name starts with that name and is shortest, or when a check listed
        several plug-ins in that file, one item for each that fits the slot, under its own name.
        Items are sorted by path and numbered from firstItemId; their names, paths and plug-in
        names are kept under those ids.
    */
    void buildMenu (juce::PopupMenu& menu, int firstItemId, const juce::StringArray& knownNames);

    /** Browse's second step: installs the plug-in of the file that fits the slot, or when the file
        holds several that fit, builds the menu of them (numbered as the slot's menu is) and
        shows it below the column's button. Checks the file first.
    */
    void offerPluginsOf (const juce::String& path, bool forMidiSlot);

    /** The menu of the fitting plug-ins of a file that offerPluginsOf built last. */
    const juce::PopupMenu& getLastChoiceMenu() const noexcept     { return lastChoiceMenu; }

    /** Installs the plug-in of the item chosen, or lets the user browse for one. It may run a
        modal loop, in which the main editor, and this with it, may be deleted.
    */
    void menuFinished (int result);

    /** The product names the two menus offer, in the order they are matched. */
    const juce::StringArray& getKnownMidiPlugins() const noexcept     { return knownMidiPlugins; }
    const juce::StringArray& getKnownSynthPlugins() const noexcept    { return knownSynthPlugins; }

    /** The item names and plug-in paths of the menus built so far, by item id. */
    const juce::HashMap<int, juce::String>& getMenuItemNames() const noexcept   { return menuItemNames; }
    const juce::HashMap<int, juce::String>& getMenuItemFiles() const noexcept   { return menuItemFiles; }
    const juce::HashMap<int, juce::String>& getMenuItemPlugins() const noexcept { return menuItemPlugins; }

private:
    void fillKnownPluginLists();
    void showMenu (juce::Button& button, int firstItemId, const juce::StringArray& knownNames, int browseVstId);

    static void browseForPlugin (int result, VelmarinAudioProcessorEditor& editor, VelmarinAudioProcessor& processor);
    static void installAndShow (juce::Component::SafePointer<VelmarinAudioProcessorEditor> editor,
                                VelmarinAudioProcessor& processor,
                                HostedSlot& slot,
                                const juce::String& path,
                                const juce::String& pluginName = {});

    /** The installed LV2 plug-ins (found where LV2 hosts look) that may fill the slot, numbered
        from firstItemId, with their bundles and URIs kept under those ids.
    */
    void buildLv2Menu (juce::PopupMenu& menu, int firstItemId, bool forMidiSlot);

    /** Adds the file's item, or its fitting plug-ins' items, from itemId on; returns the next id. */
    int addItemsOf (juce::PopupMenu& menu, int itemId, const juce::String& path, bool forMidiSlot);

    //==============================================================================
    VelmarinAudioProcessorEditor& mainEditor;
    VelmarinAudioProcessor& processor;
    juce::HashMap<int, juce::String> menuItemNames { 101 }, menuItemFiles { 101 }, menuItemPlugins { 101 };
    juce::PopupMenu lastChoiceMenu;

    /** The button whose menu was shown last; Browse's menu of a file's plug-ins opens below it. */
    juce::Button* lastButton = nullptr;
    juce::StringArray knownMidiPlugins, knownSynthPlugins;

    JUCE_DECLARE_NON_COPYABLE (PluginMenus)
};

} // namespace velmarin
