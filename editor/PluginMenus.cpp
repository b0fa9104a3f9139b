/*
 * Builds the two slots' plug-in popup menus and loads what the user picks. A menu lists installed
 * VST and VST3 files whose names start with a known name, splits a file into its fitting plug-ins
 * when an earlier check listed several, adds an LV2 submenu from bundle data, and ends with three
 * browse items. Each numbered item is recorded under its id in menuItemNames, menuItemFiles and
 * menuItemPlugins, which menuFinished reads once the editor's pluginMenuFinished hands back the
 * choice; the id's range decides the slot. Loading goes through installAndShow, which refuses a
 * slot that is already filled.
 */
#include "editor/PluginMenus.h"

#include "chain/LoadFailureMessages.h"
#include "chain/Lv2Bundles.h"
#include "chain/PluginCheck.h"
#include "chain/PluginFit.h"
#include "editor/VelmarinAudioProcessorEditor.h"
#include "processor/VelmarinAudioProcessor.h"
#include "resources/ScrambledText.h"

#include <algorithm>

namespace velmarin
{

namespace
{
    // MIDI items count from 1000 and synth items from 2000, so menuFinished tells the slot by
    // range. The browse ids lie below both and run VST, VST3 (+1), LV2 (+2) for each slot, in the
    // order showMenu adds them.
    constexpr int firstMidiItemId = 1000;
    constexpr int firstSynthItemId = 2000;
    constexpr int browseMidiVstId = 14;
    constexpr int browseMidiVst3Id = 15;
    constexpr int browseSynthVstId = 24;
    constexpr int browseSynthVst3Id = 25;
    constexpr int browseMidiLv2Id = 16;
    constexpr int browseSynthLv2Id = 26;

    // The installed LV2 plug-ins are numbered from here on within a slot's range of item ids.
    constexpr int lv2ItemOffset = 500;
    // With 499 items from offset 500, a slot's LV2 ids run from first + 500 to first + 998 and
    // stay below the next range; the MIDI slot's LV2 ids are 1500 to 1998.
    constexpr int maxLv2Items = 499;

    juce::FileSearchPath getVstFolders()     { return juce::VSTPluginFormat().getDefaultLocationsToSearch(); }
    juce::FileSearchPath getVst3Folders()    { return juce::VST3PluginFormat().getDefaultLocationsToSearch(); }

    // The folders the plug-in menus list, VST before VST3.
    juce::FileSearchPath getPluginFolders()
    {
        // Starts with the VST folders and appends only the VST3 folders not already present, so a
        // folder shared by both is searched once.
        auto folders = getVstFolders();
        const auto vst3Folders = getVst3Folders();

        for (int i = 0; i < vst3Folders.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (vst3Folders[i]);

        return folders;
    }
}

//==============================================================================
PluginMenus::PluginMenus (VelmarinAudioProcessorEditor& editor, VelmarinAudioProcessor& p)
    : mainEditor (editor),
      processor (p)
{
    fillKnownPluginLists();
}

void PluginMenus::fillKnownPluginLists()
{
    // buildMenu matches these names as case-insensitive prefixes of file names, so an entry also
    // catches files whose names add a suffix.
    knownMidiPlugins.add (VELMARIN_TEXT ("Cthulhu"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Scaler"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Captain Chords"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Captain Melody"));
    knownMidiPlugins.add (VELMARIN_TEXT ("BlueARP"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Kirnu Cream"));
    knownMidiPlugins.add (VELMARIN_TEXT ("InstaChord"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Riffer"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Ripchord"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Chordz"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Hypercyclic"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Thesys"));
    knownMidiPlugins.add (VELMARIN_TEXT ("Stepic"));

    knownSynthPlugins.add (VELMARIN_TEXT ("Serum"));
    // Under first-match-wins a name must come before every shorter name that starts it.
    knownSynthPlugins.add (VELMARIN_TEXT ("Massive X"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Sylenth1"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Spire"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Nexus"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Omnisphere"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Diva"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Zebra2"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Vital"));
    knownSynthPlugins.add (VELMARIN_TEXT ("FabFilter One"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Pigments"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Dexed"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Surge XT"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Helm"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Kontakt"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Massive"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Phase Plant"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Hive"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Repro"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Absynth"));
    knownSynthPlugins.add (VELMARIN_TEXT ("FM8"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Reaktor"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Battery"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Addictive Drums"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Superior Drummer"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Keyscape"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Trilian"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Analog Lab"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Synth1"));
    knownSynthPlugins.add (VELMARIN_TEXT ("TAL-U-NO-LX"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Odin2"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Tyrell N6"));
    knownSynthPlugins.add (VELMARIN_TEXT ("OB-Xd"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Monark"));
    knownSynthPlugins.add (VELMARIN_TEXT ("SynthMaster2"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Kars"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Nekobi"));
    knownSynthPlugins.add (VELMARIN_TEXT ("ZynAddSubFX"));
    knownSynthPlugins.add (VELMARIN_TEXT ("sfizz"));
    knownSynthPlugins.add (VELMARIN_TEXT ("Geonkick"));
    knownSynthPlugins.add (VELMARIN_TEXT ("amsynth"));
}

//==============================================================================
void PluginMenus::showMidiMenu (juce::Button& button)
{
    showMenu (button, firstMidiItemId, knownMidiPlugins, browseMidiVstId);
}

void PluginMenus::showSynthMenu (juce::Button& button)
{
    showMenu (button, firstSynthItemId, knownSynthPlugins, browseSynthVstId);
}

void PluginMenus::showMenu (juce::Button& button, int firstItemId, const juce::StringArray& knownNames, int browseVstId)
{
    // Kept so that a later choice menu from offerPluginsOf can open at the same button.
    lastButton = &button;
    juce::PopupMenu menu;
    buildMenu (menu, firstItemId, knownNames);

    juce::PopupMenu lv2Menu;
    // The slot is told from the first id; the LV2 submenu is added only when it holds items.
    buildLv2Menu (lv2Menu, firstItemId + lv2ItemOffset, firstItemId == firstMidiItemId);

    if (lv2Menu.getNumItems() > 0)
        menu.addSubMenu (VELMARIN_TEXT ("LV2 plug-ins"), lv2Menu);

    menu.addSeparator();
    menu.addItem (browseVstId, VELMARIN_TEXT ("Browse for a VST plug-in..."), true, false);
    menu.addItem (browseVstId + 1, VELMARIN_TEXT ("Browse for a VST3 plug-in..."), true, false);
    menu.addItem (browseVstId + 2, VELMARIN_TEXT ("Browse for an LV2 bundle..."), true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        juce::ModalCallbackFunction::forComponent (VelmarinAudioProcessorEditor::pluginMenuFinished, &mainEditor));
    button.setState (juce::Button::buttonNormal);
}

void PluginMenus::buildMenu (juce::PopupMenu& menu, int firstItemId, const juce::StringArray& knownNames)
{
    const auto folders = getPluginFolders();
    juce::Array<juce::File> files;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        files.addArray (folders[i].findChildFiles (juce::File::findFilesAndDirectories, false, VELMARIN_TEXT ("*.so;*.vst;*.vst3")));

    juce::HashMap<juce::String, juce::String> pathByName (101);

    for (const auto& file : files)
    {
        const auto fileName = file.getFileNameWithoutExtension();
        // The first known name that starts the file name wins, and a file that matches none is
        // left out.
        const auto* knownName = std::find_if (knownNames.begin(), knownNames.end(),
                                              [&fileName] (const juce::String& name) { return fileName.startsWithIgnoreCase (name); });

        if (knownName == knownNames.end())
            continue;

        // Each known name keeps one file, the one with the shortest name: files named "X" and "X
        // 2" that both match "X" keep "X".
        if (! pathByName.contains (*knownName)
            || fileName.length() < juce::File (pathByName[*knownName]).getFileNameWithoutExtension().length())
            pathByName.set (*knownName, file.getFullPathName());
    }

    juce::StringArray paths;

    for (juce::HashMap<juce::String, juce::String>::Iterator it (pathByName); it.next();)
        paths.add (it.getValue());

    // A HashMap has no defined order, so the paths are sorted to give the menu a stable order by
    // full path.
    if (paths.size() > 1)
        paths.sort (true);

    auto itemId = firstItemId;

    for (const auto& path : paths)
        itemId = addItemsOf (menu, itemId, path, firstItemId == firstMidiItemId);
}

namespace
{
    // Whether a plug-in produces MIDI shows only once it is created, so the MIDI slot's menu
    // offers every plug-in that may fill it, and its loading says when one sends none.
    std::vector<PluginCheck::ListedPlugin> fittingPluginsOf (const std::vector<PluginCheck::ListedPlugin>& listed, bool forMidiSlot)
    {
        std::vector<PluginCheck::ListedPlugin> fitting;

        // Keeps the listed plug-ins flagged for the slot, in their listed order.
        for (const auto& plugin : listed)
            if (forMidiSlot ? plugin.mayFillMidiSlot : plugin.mayFillSynthSlot)
                fitting.push_back (plugin);

        return fitting;
    }
}

void PluginMenus::buildLv2Menu (juce::PopupMenu& menu, int firstItemId, bool forMidiSlot)
{
    // Only the bundles' data files are read; no LV2 plug-in's code runs to list it.
    juce::LV2PluginFormat lv2;
    auto itemId = firstItemId;

    // Ids follow the order in which bundles and plug-ins are found; once the LV2 range is used up,
    // further plug-ins are left out.
    for (const auto& bundle : Lv2Bundles::findAllBundles())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        Lv2Bundles::findPluginsIn (lv2, bundle, found);

        for (const auto* description : found)
        {
            // Whether an instrument sends MIDI shows only once it runs: the MIDI slot's menu
            // offers the MIDI plug-ins, and Browse any other.
            const auto fits = forMidiSlot ? PluginFit::isMidiPlugin (*description) : description->isInstrument;

            if (! fits || itemId >= firstItemId + maxLv2Items)
                continue;

            menu.addItem (itemId, description->name, true, false);
            // The three maps share the id that menuFinished looks up later; the stored choice
            // picks this plug-in out of its bundle.
            menuItemNames.set (itemId, description->name);
            menuItemFiles.set (itemId, bundle.getFullPathName());
            menuItemPlugins.set (itemId, PluginFit::choiceOf (*description));
            ++itemId;
        }
    }
}

int PluginMenus::addItemsOf (juce::PopupMenu& menu, int itemId, const juce::String& path, bool forMidiSlot)
{
    const auto listed = PluginCheck::findListed (juce::File (path));

    // A file that holds one plug-in, or that no check has listed yet, is one item named after it;
    // loading it takes its first plug-in that fits.
    if (! listed.has_value() || listed->size() < 2 || fittingPluginsOf (*listed, forMidiSlot).empty())
    {
        const auto itemName = juce::File (path).getFileNameWithoutExtension();
        menu.addItem (itemId, itemName, true, false);
        menuItemNames.set (itemId, itemName);
        menuItemFiles.set (itemId, path);
        // Drops any choice an earlier menu stored under this id, so loading gets an empty plug-in
        // name for this file.
        menuItemPlugins.remove (itemId);
        return itemId + 1;
    }

    // Each fitting plug-in gets its own item, and every one of them points at the same file.
    for (const auto& plugin : fittingPluginsOf (*listed, forMidiSlot))
    {
        menu.addItem (itemId, plugin.name, true, false);
        menuItemNames.set (itemId, plugin.name);
        menuItemFiles.set (itemId, path);
        menuItemPlugins.set (itemId, plugin.choice);
        ++itemId;
    }

    return itemId;
}

void PluginMenus::offerPluginsOf (const juce::String& path, bool forMidiSlot)
{
    auto& slot = forMidiSlot ? processor.midiSlot : processor.synthSlot;
    // The file is checked now for the given slot, rather than read from an earlier listing.
    const auto check = PluginCheck::check (juce::File (path), { forMidiSlot, {} });
    const auto fitting = fittingPluginsOf (check.pluginsInFile, forMidiSlot);

    // With zero or one fitting plug-in, the file loads at once with no plug-in name given.
    if (fitting.size() < 2)
    {
        installAndShow (&mainEditor, processor, slot, path);
        return;
    }

    // The choice menu reuses the slot's first ids and overwrites what the three maps held for
    // them; after this, those ids resolve to the choice menu's entries.
    lastChoiceMenu = {};
    auto itemId = forMidiSlot ? firstMidiItemId : firstSynthItemId;

    for (const auto& plugin : fitting)
    {
        lastChoiceMenu.addItem (itemId, plugin.name, true, false);
        menuItemNames.set (itemId, plugin.name);
        menuItemFiles.set (itemId, path);
        menuItemPlugins.set (itemId, plugin.choice);
        ++itemId;
    }

    auto options = juce::PopupMenu::Options();

    if (lastButton != nullptr)
        options = options.withTargetComponent (lastButton);

    // The result returns through pluginMenuFinished like the slot menus, so menuFinished resolves
    // these ids by the same ranges.
    lastChoiceMenu.showMenuAsync (options, juce::ModalCallbackFunction::forComponent (VelmarinAudioProcessorEditor::pluginMenuFinished, &mainEditor));
}

//==============================================================================
void PluginMenus::menuFinished (int result)
{
    // The synth range is tested first because every synth id lies above every MIDI id: 2503, an
    // LV2 synth item, loads into the synth slot, and 1003 into the MIDI slot.
    if (result >= firstSynthItemId)
        installAndShow (&mainEditor, processor, processor.synthSlot, menuItemFiles[result], menuItemPlugins[result]);
    else if (result >= firstMidiItemId)
        installAndShow (&mainEditor, processor, processor.midiSlot, menuItemFiles[result], menuItemPlugins[result]);
    else if (result == browseMidiVstId || result == browseMidiVst3Id || result == browseMidiLv2Id
             || result == browseSynthVstId || result == browseSynthVst3Id || result == browseSynthLv2Id)
        browseForPlugin (result, mainEditor, processor);
}

void PluginMenus::browseForPlugin (int result, VelmarinAudioProcessorEditor& editor, VelmarinAudioProcessor& processor)
{
    // The browse id alone gives the slot and the format; 25, for instance, is the synth slot's
    // VST3 browse.
    const auto forSynth = result == browseSynthVstId || result == browseSynthVst3Id || result == browseSynthLv2Id;
    const auto forVst3 = result == browseMidiVst3Id || result == browseSynthVst3Id;
    const auto forLv2 = result == browseMidiLv2Id || result == browseSynthLv2Id;

    const auto folders = forVst3 ? getVst3Folders() : getVstFolders();
    const auto lv2Folders = Lv2Bundles::getSearchFolders();
    // LV2 starts in the first LV2 search folder and the others in the first VST or VST3 folder, or
    // in a default File when there is none.
    const auto initialFolder = forLv2 ? lv2Folders.getFirst() : folders.getNumPaths() > 0 ? folders[0] : juce::File();
    const juce::String title = forSynth ? VELMARIN_TEXT ("Load Synth Plugin").toString()
                                        : VELMARIN_TEXT ("Load MIDI Plugin").toString();
    const juce::String pattern = forVst3 ? VELMARIN_TEXT ("*.vst3").toString()
                                         : VELMARIN_TEXT ("*.so;*.vst").toString();

    auto& slot = forSynth ? processor.synthSlot : processor.midiSlot;

    // The host may close the editor while the dialog's modal loop runs; the plug-in is still
    // loaded, only the editor's part is skipped then.
    const juce::Component::SafePointer<VelmarinAudioProcessorEditor> safeEditor (&editor);
    juce::FileChooser chooser (title, initialFolder, forLv2 ? juce::String() : pattern, true, false, nullptr);

    // An LV2 plug-in comes as a bundle: a folder.
    if (! (forLv2 ? chooser.browseForDirectory() : chooser.browseForFileToOpen (nullptr)))
        return;

    const auto path = chooser.getResult().getFullPathName();

    // Without an editor, or with the slot already filled, the path goes straight to
    // installAndShow, which either reports the taken slot or loads with no plug-in name and skips
    // the layout; otherwise the editor is asked to offer the file's plug-ins.
    if (safeEditor == nullptr || slot.isReady())
    {
        installAndShow (safeEditor, processor, slot, path);
        return;
    }

    safeEditor->offerPluginsOf (path, ! forSynth);
}

void PluginMenus::installAndShow (juce::Component::SafePointer<VelmarinAudioProcessorEditor> editor,
                                  VelmarinAudioProcessor& processor,
                                  HostedSlot& slot,
                                  const juce::String& path,
                                  const juce::String& pluginName)
{
    // Choosing for a filled slot would change nothing; the user learns why.
    if (slot.isReady())
    {
        // An empty path gives no message.
        if (path.isNotEmpty())
            processor.showLoadFailure (LoadFailureMessages::title(), LoadFailureMessages::slotTaken (slot.instance->getName()));

        return;
    }

    // The plug-in is installed even when the editor has gone; only the layout update below needs
    // the editor.
    processor.installPlugin (slot, path, pluginName);

    if (editor == nullptr)
        return;

    editor->updateLayout();
}

} // namespace velmarin
