/*
 * Tests the editor's plug-in menus: how buildPluginMenu matches files in the plug-in folders
 * against known names, sorts and numbers them, and remembers each item's file, name and plug-in in
 * maps keyed by item id; how the shown menus end; and how pluginMenuFinished turns a chosen id
 * into a loaded slot and a new layout. Each test declares its PluginFolders before the
 * EditorFixture, so the redirected HOME and VST_PATH and the fresh folder tree exist for the
 * fixture's whole life and are restored only after it is destroyed. Results are read back through
 * getMenuItemFiles, getMenuItemNames and getMenuItemPlugins, where MIDI items use ids from 1000
 * and synth items ids from 2000.
 */
#include "editor/GenericHostedEditor.h"
#include "tests/editor/EditorFixture.h"
#include "tests/editor/PluginFolders.h"
#include "tests/support/ScopedEnvironmentVariable.h"

namespace velmarin::test
{

namespace
{
    // One menu entry as read back from a built menu: its item id and the text it shows.
    struct Item
    {
        int id;
        juce::String text;
    };

    // Walks the menu with JUCE's item iterator and its default arguments, so submenus are not
    // entered; separators and other id-less entries come through as items too.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().itemID, it.getItem().text });

        return items;
    }

    /** The items of the tree under root, in menu order; other folders' items are left out. */
    std::vector<Item> itemsUnder (const juce::PopupMenu& menu, const VelmarinAudioProcessorEditor& editor, const juce::String& root)
    {
        // Looks each id up in the editor's id-to-file map; an id with no file yields an empty
        // path, so separators and browse items never start with a non-empty root and drop out.
        std::vector<Item> items;

        for (const auto& item : itemsOf (menu))
            if (editor.getMenuItemFiles()[item.id].startsWith (root))
                items.push_back (item);

        return items;
    }
}

//==============================================================================
struct MatchingCase
{
    // Rows run through the test name, which is also the parameterised test's suffix.
    const char* name;
    // Passed to buildPluginMenu in this order, which decides which name takes a file that starts
    // with two of them.
    std::vector<const char*> knownNames;
    // VST entries become empty files in the VST_PATH folder, VST3 entries empty bundle directories
    // in ~/.vst3.
    std::vector<const char*> vstFiles, vst3Bundles;
    // The texts expected under the temporary tree, in menu order; an empty list means nothing of
    // the tree is listed.
    std::vector<const char*> expectedItems;
};

class PluginMenuMatching : public ::testing::TestWithParam<MatchingCase> {};

TEST_P (PluginMenuMatching, ListsOnePluginPerKnownNameSortedByPath)
{
    const auto& param = GetParam();
    PluginFolders folders;

    for (auto* file : param.vstFiles)
        folders.addVst (file);

    for (auto* bundle : param.vst3Bundles)
        folders.addVst3 (bundle);

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    juce::StringArray knownNames;

    for (auto* name : param.knownNames)
        knownNames.add (name);

    juce::PopupMenu menu;
    // 2000 is the first item id; this test checks only the texts and their order, not the ids.
    editor.buildPluginMenu (menu, 2000, knownNames);

    juce::StringArray expected, listed;

    for (auto* text : param.expectedItems)
        expected.add (text);

    // Filtering by the temporary directory keeps only the tree's plug-ins, so anything in JUCE's
    // fixed VST3 folders cannot change the result.
    for (const auto& item : itemsUnder (menu, editor, juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()))
        listed.add (item.text);

    EXPECT_EQ (listed, expected);
}

// In shortestNameWins the names "Helm Long", "Helm" and "Helm Longer" all start with Helm, at 9, 4
// and 11 letters, so only the 4-letter "Helm" is listed; matchingIgnoresCase shows the text is the
// file's own name without its extension, keeping "DIVA" as written.
INSTANTIATE_TEST_SUITE_P (Rows, PluginMenuMatching, ::testing::Values (
    MatchingCase { "nothingMatches", { "Diva", "Helm" }, { "Other.so" }, { "Another.vst3" }, {} },
    MatchingCase { "matchingIgnoresCase", { "Diva" }, {}, { "DIVA.vst3" }, { "DIVA" } },
    MatchingCase { "shortestNameWins", { "Helm" }, { "Helm Long.so" }, { "Helm.vst3", "Helm Longer.vst3" }, { "Helm" } },
    // Equal lengths: the first found stays, and VST folders are listed before VST3 folders.
    MatchingCase { "firstFoundWinsATie", { "Diva" }, { "DivaA.so" }, { "DivaB.vst3" }, { "DivaA" } },
    // A bundle that starts with two known names belongs to the earlier one alone.
    MatchingCase { "firstKnownNameWins", { "Massive", "Massive X" }, {}, { "Massive.vst3", "Massive X.vst3" }, { "Massive" } },
    MatchingCase { "laterNameNeverSeesTheLoser", { "Massive", "Massive X" }, {}, { "Massive X.vst3" }, { "Massive X" } },
    // By full path ignoring case: ~/.vst3 (under home/) sorts before the VST folder (vst/), and
    // "dexed" before "Diva", whatever the folder order and the letters' case.
    MatchingCase { "sortedByPathIgnoringCase", { "Zebra2", "Diva", "Dexed" }, { "Zebra2.so" }, { "Diva.vst3", "dexed.vst3" },
                   { "dexed", "Diva", "Zebra2" } }),
    [] (const auto& info) { return std::string (info.param.name); });

// Ids run on from the given first id in menu order, and the name map agrees with each item's text.
TEST (PluginMenu, ItemsAreNumberedFromTheFirstIdAndRemembered)
{
    PluginFolders folders;
    const auto zebra = folders.addVst ("Zebra2.so");
    const auto diva = folders.addVst3 ("Diva.vst3");

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    juce::PopupMenu menu;
    editor.buildPluginMenu (menu, 1000, { "Diva", "Zebra2" });

    const auto items = itemsOf (menu);
    // At least two, because the fixed VST3 folders may add plug-ins; the loop checks their
    // numbering as well.
    ASSERT_GE (items.size(), 2u);

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, 1000 + (int) i);
        EXPECT_EQ (editor.getMenuItemNames()[items[i].id], items[i].text);
    }

    // Diva's bundle sits under home/.vst3, which sorts before the vst/ folder, so it takes 1000
    // and Zebra2 1001 although VST folders are searched first.
    EXPECT_EQ (editor.getMenuItemFiles()[1000], diva);
    EXPECT_EQ (editor.getMenuItemFiles()[1001], zebra);
    EXPECT_EQ (editor.getMenuItemNames()[1000], "Diva");
}

// A file that holds several plug-ins: Browse checks it and offers the instruments in it, in its
// order, and the one chosen fills the slot; from then on the slot's menu lists them too.
TEST (PluginMenu, OffersEachInstrumentOfAFileThatHoldsSeveral)
{
    PluginFolders folders;
    // A bundle named Collection whose module is a symbolic link to the fixture plug-in of that
    // name.
    const auto collection = folders.addVst3Alias ("Collection", "Collection");
    // The cache home points inside the tree, which the PluginFolders destructor deletes; declared
    // after folders, this variable is restored first.
    const ScopedEnvironmentVariable cacheHome ("XDG_CACHE_HOME", (folders.getVstFolder().getFullPathName() + "/cache").toStdString());

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // Rebuilds the menu on each call, so it shows what the editor has learned about the file since
    // the previous call.
    const auto listed = [&]
    {
        juce::PopupMenu menu;
        editor.buildPluginMenu (menu, 2000, { "Collection" });
        juce::StringArray texts;

        for (const auto& item : itemsUnder (menu, editor, folders.getVst3Folder().getFullPathName()))
            texts.add (item.text);

        return texts;
    };

    EXPECT_EQ (listed(), juce::StringArray ("Collection")) << "before any check, the file stands for its first plug-in that fits";

    // Checks the file and shows its instruments as a choice menu; closing it at once still leaves
    // the built menu readable through getLastChoiceMenu.
    editor.offerPluginsOf (collection, false);
    juce::PopupMenu::dismissAllActiveMenus();
    const auto choices = itemsOf (editor.getLastChoiceMenu());
    ASSERT_EQ (choices.size(), 2u);
    EXPECT_EQ (choices[0].text, "Collection Synth");
    EXPECT_EQ (choices[1].text, "Collection Arp");

    // The static menu callback is called directly with the chosen id and the editor, as a shown
    // menu would call it.
    VelmarinAudioProcessorEditor::pluginMenuFinished (choices[1].id, &editor);
    ASSERT_NE (fixture.processor->synthSlot.instance, nullptr);
    EXPECT_EQ (fixture.processor->synthSlot.instance->getName(), "Collection Arp");
    EXPECT_EQ (fixture.processor->synthSlot.pluginName, "Collection Arp");

    // After the check, the single bundle stands for both plug-ins, listed in the file's own order.
    EXPECT_EQ (listed(), juce::StringArray ({ "Collection Synth", "Collection Arp" }));
}

//==============================================================================
namespace
{
    /** Whether a plug-in of that name sits in one of the VST3 folders that JUCE fixes. */
    bool isInFixedFolder (const juce::String& text)
    {
        // Compares names without extension, non-recursively, so a bundle Foo.vst3 in a fixed
        // folder matches the text "Foo"; such items depend on the machine and are dropped from
        // comparisons.
        for (auto* folder : { "/usr/lib/vst3", "/usr/local/lib/vst3" })
            for (const auto& file : juce::File (folder).findChildFiles (juce::File::findFilesAndDirectories, false))
                if (file.getFileNameWithoutExtension() == text)
                    return true;

        return false;
    }
}

// A row for a menu shown by clicking a plug-in button.
struct ShownMenuCase
{
    const char* name;
    // The button clicked to show the menu.
    Child button;
    // VST3 bundle names created empty in ~/.vst3 before the editor opens.
    std::vector<const char*> bundles;
    // Expected texts after separators and fixed-folder plug-ins are removed, browse items and the
    // LV2 submenu included.
    std::vector<const char*> items;
};

class ShownPluginMenu : public ::testing::TestWithParam<ShownMenuCase> {};

// The menus match the product's own known names and end with the two browse items, after a
// separator when anything is listed.
TEST_P (ShownPluginMenu, OffersTheMatchingPluginsThenTheBrowseItems)
{
    const auto& param = GetParam();
    PluginFolders folders;

    for (auto* bundle : param.bundles)
        folders.addVst3 (bundle);

    EditorFixture fixture;
    fixture.processor->setViewMode (2);
    fixture.openEditor();

    // Null when the click shows no menu; the menu is read before being dismissed.
    auto* menu = clickForMenu (fixture.button (param.button));
    ASSERT_NE (menu, nullptr);
    const auto texts = itemTextsOf (*menu);
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());

    juce::StringArray listed, expected;

    // Empty texts are separators; they are checked by position below instead.
    for (const auto& text : texts)
        if (text.isNotEmpty() && ! isInFixedFolder (text))
            listed.add (text);

    for (auto* item : param.items)
        expected.add (item);

    EXPECT_EQ (listed, expected);
    ASSERT_GE (texts.size(), 2);

    // Guards the index below: the fourth entry from the end must be a separator, so the three
    // browse items follow it directly.
    ASSERT_GE (texts.size(), 4);
    EXPECT_TRUE (texts[texts.size() - 4].isEmpty()) << "no separator before the browse items";
    // Dismissing the menu must leave the button in its normal state, not held down.
    EXPECT_EQ (fixture.button (param.button).getState(), juce::Button::buttonNormal);
}

// Debian's LV2 instruments (mda-lv2, synthv1-lv2) and MIDI filters (x42-plugins) are installed,
// so each menu has its submenu of LV2 plug-ins.
INSTANTIATE_TEST_SUITE_P (Rows, ShownPluginMenu, ::testing::Values (
    ShownMenuCase { "synthMenuWithoutMatches", Child::synthPluginButton, { "Cthulhu.vst3", "Unknown.vst3" },
                    { "LV2 plug-ins", "Browse for a VST plug-in...", "Browse for a VST3 plug-in...", "Browse for an LV2 bundle..." } },
    ShownMenuCase { "synthMenu", Child::synthPluginButton, { "Kontakt 7.vst3", "FabFilter One.vst3", "SynthMaster2.vst3" },
                    { "FabFilter One", "Kontakt 7", "SynthMaster2", "LV2 plug-ins", "Browse for a VST plug-in...",
                      "Browse for a VST3 plug-in...", "Browse for an LV2 bundle..." } },
    ShownMenuCase { "midiMenu", Child::midiPluginButton, { "Cthulhu.vst3", "Kontakt.vst3" },
                    { "Cthulhu", "LV2 plug-ins", "Browse for a VST plug-in...", "Browse for a VST3 plug-in...",
                      "Browse for an LV2 bundle..." } }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
namespace
{
    // Linear search of the id-to-file map; 0 when no item has that path, an id below both first
    // ids.
    int itemIdOf (const VelmarinAudioProcessorEditor& editor, const juce::String& path)
    {
        for (juce::HashMap<int, juce::String>::Iterator it (editor.getMenuItemFiles()); it.next();)
            if (it.getValue() == path)
                return it.getKey();

        return 0;
    }

    /** Clicks the plug-in button and closes its menu unchosen, which leaves the items remembered. */
    void openAndDismissMenu (juce::Button& button)
    {
        // An ASSERT in a void helper only returns from the helper; the messages delivered
        // afterwards let the dismissal finish before the test goes on.
        ASSERT_NE (clickForMenu (button), nullptr);
        juce::PopupMenu::dismissAllActiveMenus();
        deliverPendingMessages();
    }
}

TEST (PluginMenu, PickingAnItemLoadsItIntoItsSlotAndLaysTheEditorOut)
{
    PluginFolders folders;
    const auto synthPath = folders.addVst3Alias ("Kontakt", "SmallEditorSynth");
    const auto midiPath = folders.addVst3Alias ("Cthulhu", "ExampleArpeggiator");

    EditorFixture fixture;
    fixture.processor->setViewMode (2);
    auto& editor = fixture.openEditor();
    auto& processor = *fixture.processor;

    // Both menus are opened first, so both id ranges are remembered before any item is chosen.
    openAndDismissMenu (fixture.button (Child::synthPluginButton));
    openAndDismissMenu (fixture.button (Child::midiPluginButton));

    const auto synthItem = itemIdOf (editor, synthPath);
    const auto midiItem = itemIdOf (editor, midiPath);
    // Synth items from 2000, MIDI items from 1000 up to 1999.
    EXPECT_GE (synthItem, 2000);
    EXPECT_GE (midiItem, 1000);
    EXPECT_LT (midiItem, 2000);

    // Loading the synth alone: its 300x200 editor sits in the second column at (480, 50) and the
    // window is 960 by 450.
    VelmarinAudioProcessorEditor::pluginMenuFinished (synthItem, &editor);

    EXPECT_EQ (processor.synthSlot.pluginPath, synthPath);
    EXPECT_TRUE (processor.synthSlot.isReady());
    // Choosing a synth item leaves the MIDI slot empty.
    EXPECT_EQ (processor.midiSlot.instance, nullptr);
    ASSERT_NE (processor.synthSlot.editor, nullptr);
    EXPECT_EQ (processor.synthSlot.editor->getBounds(), juce::Rectangle<int> (480, 50, 300, 200));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 960, 450));
    EXPECT_FALSE (fixture.child (Child::synthPluginButton).isVisible());
    EXPECT_TRUE (fixture.child (Child::midiPluginButton).isVisible());

    // With both loaded, a 30-high message band fills y 50 to 80, both editors move down to y 80,
    // and the window's height becomes 80 + 300 = 380, the taller editor's bottom.
    VelmarinAudioProcessorEditor::pluginMenuFinished (midiItem, &editor);

    EXPECT_EQ (processor.midiSlot.pluginPath, midiPath);
    ASSERT_NE (processor.midiSlot.editor, nullptr);
    EXPECT_EQ (processor.midiSlot.editor->getBounds(), juce::Rectangle<int> (0, 80, 400, 300));
    EXPECT_EQ (processor.synthSlot.editor->getBounds(), juce::Rectangle<int> (480, 80, 300, 200));
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 960, 380));
    EXPECT_EQ (fixture.shownBounds (Child::messageComponent), juce::Rectangle<int> (0, 50, 960, 30));
    EXPECT_FALSE (fixture.child (Child::midiPluginButton).isVisible());
    EXPECT_TRUE (fixture.alerts.empty());
}

TEST (PluginMenu, ResultsThatNameNoPluginChangeNothing)
{
    PluginFolders folders;
    folders.addVst3Alias ("Kontakt", "SmallEditorSynth");

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    openAndDismissMenu (fixture.button (Child::midiPluginButton));

    // Ids below both ranges, within them but without a remembered plug-in, and past them; each
    // must leave both slots empty, the 480x450 layout and page 0 as they were, and raise no alert.
    for (auto result : { 0, 1, 6, 17, 999, 1999, 2999 })
    {
        VelmarinAudioProcessorEditor::pluginMenuFinished (result, &editor);

        EXPECT_EQ (fixture.processor->midiSlot.instance, nullptr) << result;
        EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr) << result;
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 480, 450)) << result;
        EXPECT_EQ (static_cast<int> (fixture.processor->getPageValue().getValue()), 0) << result;
    }

    EXPECT_TRUE (fixture.alerts.empty());
}

// A synth without an editor of its own fills its column with the generic editor, which says what
// is loaded; a menu item chosen for the slot after it was filled says why nothing changes.
TEST (PluginMenu, AFilledSlotWithoutAnEditorSaysWhatItHolds)
{
    PluginFolders folders;
    const auto otherSynth = folders.addVst3Alias ("Kontakt", "SmallEditorSynth");

    EditorFixture fixture;
    fixture.processor->setViewMode (1);
    auto& editor = fixture.openEditor();
    auto& processor = *fixture.processor;
    // Opening the synth menu now remembers the alias's item before the slot is filled.
    openAndDismissMenu (fixture.button (Child::synthPluginButton));

    // Loaded without the menu, so updateLayout is called for the editor to place the new slot.
    fixture.loadSynth ("NoEditorSynth");
    editor.updateLayout();
    ASSERT_TRUE (processor.synthSlot.isReady());
    EXPECT_FALSE (fixture.child (Child::synthPluginButton).isVisible());

    // The slot's editor is the generic one because the synth has none of its own.
    auto* generic = dynamic_cast<GenericHostedEditor*> (processor.synthSlot.editor);
    ASSERT_NE (generic, nullptr);
    const auto heading = generic->getHeading().getText();
    EXPECT_TRUE (heading.contains ("No Editor Synth")) << heading;
    EXPECT_TRUE (heading.contains ("no editor")) << heading;

    // Choosing another synth for the filled slot keeps the loaded path and raises exactly one
    // alert naming what the slot holds.
    VelmarinAudioProcessorEditor::pluginMenuFinished (itemIdOf (editor, otherSynth), &editor);

    EXPECT_TRUE (processor.synthSlot.pluginPath.endsWith ("NoEditorSynth.vst3"));
    ASSERT_EQ (fixture.alerts.size(), 1u);
    EXPECT_TRUE (fixture.alerts[0].message.contains ("No Editor Synth")) << fixture.alerts[0].message;
}

// The first known name a file starts with takes it, so a name after a shorter one that starts it
// could never match anything.
TEST (PluginMenu, EveryShippedKnownNameCanMatch)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    // Checks every pair of the shipped names, ignoring case: a name starting with one listed
    // before it could never take a file, as "Massive X" after "Massive" shows.
    for (const auto* names : { &editor.getKnownMidiPlugins(), &editor.getKnownSynthPlugins() })
        for (int later = 0; later < names->size(); ++later)
            for (int earlier = 0; earlier < later; ++earlier)
                EXPECT_FALSE ((*names)[later].startsWithIgnoreCase ((*names)[earlier]))
                    << (*names)[later] << " comes after " << (*names)[earlier];

    // The counts and the three indexed names pin the lists that the shown-menu rows build their
    // bundles from.
    EXPECT_EQ (editor.getKnownMidiPlugins().size(), 13);
    ASSERT_EQ (editor.getKnownSynthPlugins().size(), 41);
    EXPECT_EQ (editor.getKnownSynthPlugins()[9], "FabFilter One");
    EXPECT_EQ (editor.getKnownSynthPlugins()[14], "Kontakt");
    EXPECT_EQ (editor.getKnownSynthPlugins()[34], "SynthMaster2");
}

// The LV2 submenus list the installed instruments for the synth and the MIDI plug-ins for the
// MIDI plug-in, and one picked fills its slot, named by its bundle and URI: Debian's mda ePiano
// as the synth, x42's MIDI Chord as the MIDI plug-in, each absent from the other slot's menu.
TEST (PluginMenu, Lv2PluginsFillTheSlotTheyFit)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    openAndDismissMenu (fixture.button (Child::synthPluginButton));
    openAndDismissMenu (fixture.button (Child::midiPluginButton));

    // Searches the id-to-plug-in map, which holds LV2 URIs, within the 1000-id window from first:
    // 1000 to 1999 for MIDI, 2000 to 2999 for synth; 0 when absent.
    const auto findItem = [&] (const juce::String& uri, int first)
    {
        for (juce::HashMap<int, juce::String>::Iterator it (editor.getMenuItemPlugins()); it.next();)
            if (it.getValue() == uri && it.getKey() >= first && it.getKey() < first + 1000)
                return it.getKey();

        return 0;
    };

    const juce::String piano ("http://drobilla.net/plugins/mda/EPiano"), chord ("http://gareus.org/oss/lv2/midifilter#midichord");
    // Each URI must appear in its own slot's window only.
    EXPECT_EQ (findItem (piano, 1000), 0) << "the MIDI menu offers LV2 MIDI plug-ins";
    EXPECT_EQ (findItem (chord, 2000), 0) << "a MIDI filter is no synth";
    ASSERT_NE (findItem (piano, 2000), 0);
    ASSERT_NE (findItem (chord, 1000), 0);

    VelmarinAudioProcessorEditor::pluginMenuFinished (findItem (piano, 2000), &editor);
    VelmarinAudioProcessorEditor::pluginMenuFinished (findItem (chord, 1000), &editor);

    // An LV2 slot records the bundle directory as its path and the plug-in's URI as its name.
    EXPECT_EQ (fixture.processor->synthSlot.pluginPath, "/usr/lib/lv2/mda.lv2");
    EXPECT_EQ (fixture.processor->synthSlot.pluginName, piano);
    EXPECT_EQ (fixture.processor->midiSlot.pluginName, chord);
    EXPECT_TRUE (fixture.alerts.empty());
}

} // namespace velmarin::test
