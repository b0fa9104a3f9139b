#include "editor/VelmarinAudioProcessorEditor.h"

#include "chain/LoadFailureMessages.h"
#include "processor/AutomationSettings.h"
#include "processor/ProcessorIds.h"
#include "processor/VelmarinAudioProcessor.h"
#include "resources/ScrambledText.h"

#include <algorithm>

namespace velmarin
{

namespace
{
    constexpr int aboutPage = 3;
    constexpr int mainPage = 0;
    constexpr int viewButtonsGroup = 2001;
    constexpr int columnWidth = 480;
    constexpr int emptyColumnHeight = 400;
    constexpr int messageBandHeight = 30;
    constexpr int parkedPosition = 10000;

    constexpr int firstMidiItemId = 1000;
    constexpr int firstSynthItemId = 2000;
    constexpr int browseMidiVstId = 14;
    constexpr int browseMidiVst3Id = 15;
    constexpr int browseSynthVstId = 24;
    constexpr int browseSynthVst3Id = 25;
    constexpr int aboutItemId = 1;
    constexpr int linkItemId = 6;
    constexpr int automaticSlotsItemId = 29;
    constexpr int firstSlotsItemId = 30;   // off, then the offered counts

    bool showsMidiColumn (int mode)     { return mode == 0 || mode == 2; }
    bool showsSynthColumn (int mode)    { return mode == 1 || mode == 2; }

    juce::FileSearchPath getVstFolders()     { return juce::VSTPluginFormat().getDefaultLocationsToSearch(); }
    juce::FileSearchPath getVst3Folders()    { return juce::VST3PluginFormat().getDefaultLocationsToSearch(); }

    // The folders the plug-in menus list, VST before VST3.
    juce::FileSearchPath getPluginFolders()
    {
        auto folders = getVstFolders();
        const auto vst3Folders = getVst3Folders();

        for (int i = 0; i < vst3Folders.getNumPaths(); ++i)
            folders.addIfNotAlreadyThere (vst3Folders[i]);

        return folders;
    }
}

//==============================================================================
VelmarinAudioProcessorEditor::VelmarinAudioProcessorEditor (VelmarinAudioProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      messageComponent (p.uiState.getPropertyAsValue (ids::noticeText(), nullptr, true)),
      aboutComponent (p),
      pageValue (p.getPageValue()),
      viewModeValue (p.getViewModeValue())
{
    fillKnownPluginLists();

    midiViewButton.setButtonText (VELMARIN_TEXT ("MIDI"));
    synthViewButton.setButtonText (VELMARIN_TEXT ("Synth"));
    bothViewButton.setButtonText (VELMARIN_TEXT ("Both"));

    for (auto* button : { &midiViewButton, &synthViewButton, &bothViewButton })
    {
        addAndMakeVisible (button);
        button->setRadioGroupId (viewButtonsGroup);
        button->setClickingTogglesState (true);
        button->addListener (this);
    }

    midiViewButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    synthViewButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    bothViewButton.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);

    updateViewButtons();

    midiPluginButton.setButtonText (VELMARIN_TEXT ("Choose a MIDI plug-in"));
    midiPluginButton.addListener (this);
    addAndMakeVisible (midiPluginButton);

    synthPluginButton.setButtonText (VELMARIN_TEXT ("Choose a synth plug-in"));
    synthPluginButton.addListener (this);
    addAndMakeVisible (synthPluginButton);

    messageComponent.setColour (juce::ResizableWindow::backgroundColourId, juce::Colours::aqua);
    addAndMakeVisible (messageComponent);

    addAndMakeVisible (aboutComponent);

    menuButton.setButtonText (VELMARIN_TEXT ("Menu"));
    menuButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    menuButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    addAndMakeVisible (menuButton);
    menuButton.addListener (this);

    pageValue.addListener (this);
    viewModeValue.addListener (this);

    // Hosted editors made before this window existed were made for no window; the refresh
    // below makes fresh ones for the columns that are shown.
    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        if (slot->instance != nullptr && slot->editor != nullptr)
        {
            std::unique_ptr<juce::AudioProcessorEditor> staleEditor (slot->editor);
            slot->editor = nullptr;
        }
    }

    processor.setPage (mainPage);
    refreshHostedEditors();

    {
        const juce::MessageManagerLock lock;
        resized();
    }

    startTimer (2000);
}

VelmarinAudioProcessorEditor::~VelmarinAudioProcessorEditor()
{
    stopTimer();

    // Deaf first: a window being closed must not lay itself out again for the page it leaves,
    // which the host would see as a resize request from inside the close.
    pageValue.removeListener (this);
    viewModeValue.removeListener (this);
    processor.setPage (mainPage);

    auto* midiEditor = processor.midiSlot.editor;
    auto* synthEditor = processor.synthSlot.editor;

    for (auto* hostedEditor : { midiEditor, synthEditor })
        if (hostedEditor != nullptr && hostedEditor->getParentComponent() == this)
            removeChildComponent (hostedEditor);

    processor.mainEditor = nullptr;

    for (auto* slot : { &processor.midiSlot, &processor.synthSlot })
    {
        std::unique_ptr<juce::AudioProcessorEditor> hostedEditor (slot->editor);
        slot->editor = nullptr;
    }
}

//==============================================================================
void VelmarinAudioProcessorEditor::fillKnownPluginLists()
{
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

void VelmarinAudioProcessorEditor::updateViewButtons()
{
    const auto mode = static_cast<int> (viewModeValue.getValue());
    auto& button = mode == 1 ? synthViewButton : (mode == 2 ? bothViewButton : midiViewButton);
    button.setToggleState (true, juce::dontSendNotification);
}

//==============================================================================
int VelmarinAudioProcessorEditor::getMessageBandHeight() const
{
    // With automation slots the bar only says when hosted parameters are left without one.
    if (processor.getNumAutomationSlots() > 0)
        return processor.getNumBoundSlots() < processor.getNumSlotCandidates() ? messageBandHeight : 0;

    const auto bothLoaded = processor.midiSlot.instance != nullptr && processor.synthSlot.instance != nullptr;
    return bothLoaded && ! processor.hostParametersCreated ? messageBandHeight : 0;
}

void VelmarinAudioProcessorEditor::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto page = static_cast<int> (pageValue.getValue());
    const auto mode = static_cast<int> (viewModeValue.getValue());
    const auto top = headerHeight;
    const auto band = getMessageBandHeight();

    auto target = juce::Point<int> (440, 370);

    if (page != aboutPage)
    {
        auto columnOf = [top] (const juce::Component* hostedEditor, bool shown)
        {
            if (! shown)
                return juce::Point<int>();

            if (hostedEditor == nullptr)
                return juce::Point<int> (columnWidth, top + emptyColumnHeight);

            return juce::Point<int> (juce::jmax (columnWidth, hostedEditor->getWidth()), top + hostedEditor->getHeight());
        };

        const auto midiColumn = columnOf (processor.midiSlot.editor, showsMidiColumn (mode));
        const auto synthColumn = columnOf (processor.synthSlot.editor, showsSynthColumn (mode));
        target = { juce::jmax (columnWidth, midiColumn.x + synthColumn.x),
                   juce::jmax (midiColumn.y, synthColumn.y) + band };
    }

    // The new size calls resized() again, and that call lays out the children.
    if (width != target.x || height != target.y)
    {
        setBounds (getX(), getY(), target.x, target.y);
        return;
    }

    const auto headerBottom = juce::jmin (height, 50);
    const auto buttonHeight = juce::jmax (headerBottom - 20, 0);
    const auto room = juce::jmax (width - 20, 0);
    const auto menuWidth = juce::jmin (room, 120);
    const auto midiViewWidth = juce::jmin (room - menuWidth, 60);
    const auto bothViewWidth = juce::jmin (room - menuWidth - midiViewWidth, 40);
    const auto synthViewWidth = juce::jmin (room - menuWidth - midiViewWidth - bothViewWidth, 60);

    menuButton.setBounds (room + 10 - menuWidth, 10, menuWidth, buttonHeight);
    midiViewButton.setBounds (10, 10, midiViewWidth, buttonHeight);
    bothViewButton.setBounds (10 + midiViewWidth, 10, bothViewWidth, buttonHeight);
    synthViewButton.setBounds (10 + midiViewWidth + bothViewWidth, 10, synthViewWidth, buttonHeight);
    menuButton.setLookAndFeel (&menuLookAndFeel);

    if (page == aboutPage)
    {
        for (auto* button : { &midiViewButton, &bothViewButton, &synthViewButton })
            button->setVisible (false);

        aboutComponent.setBounds (0, headerBottom, width, height - headerBottom);
        aboutComponent.setVisible (true);
        return;
    }

    aboutComponent.setVisible (false);

    for (auto* button : { &midiViewButton, &bothViewButton, &synthViewButton })
        button->setVisible (true);

    const auto gap = juce::jmax ((height - top - 60) / 2, 0);
    const auto buttonY = gap + headerBottom + 10;
    const auto pluginButtonHeight = juce::jmax (height - headerBottom - (2 * gap + 20), 0);
    const auto rightColumn = juce::jmin (width, columnWidth);

    messageComponent.setBounds (0, headerBottom, juce::jmax (width, 0), juce::jmin (height - headerBottom, messageBandHeight));
    messageComponent.setVisible (band == messageBandHeight);

    auto placePluginButton = [] (juce::Button& button, const HostedSlot& slot, juce::Rectangle<int> bounds, const juce::String& emptyText)
    {
        if (slot.editor != nullptr)
        {
            button.setVisible (false);
            return;
        }

        // A plug-in without an editor of its own is loaded and playing all the same.
        button.setButtonText (slot.isReady() ? slot.instance->getName() + VELMARIN_TEXT (" is loaded. It has no editor of its own.").toString()
                                             : emptyText);
        button.setBounds (bounds);
        button.setVisible (true);
    };

    if (showsMidiColumn (mode))
    {
        placePluginButton (midiPluginButton, processor.midiSlot, { 120, buttonY, 240, pluginButtonHeight },
                           VELMARIN_TEXT ("Choose a MIDI plug-in"));

        if (mode == 0)
            synthPluginButton.setVisible (false);
    }

    if (showsSynthColumn (mode))
    {
        placePluginButton (synthPluginButton, processor.synthSlot,
                           { width + 120 - rightColumn, buttonY, juce::jmax (rightColumn - 240, 0), pluginButtonHeight },
                           VELMARIN_TEXT ("Choose a synth plug-in"));

        if (mode == 1)
            midiPluginButton.setVisible (false);
    }

    // The message bar may just have come or gone (the parameters were published), which moves
    // the hosted editors' top.
    placeHostedEditors();
    repaint();
}

void VelmarinAudioProcessorEditor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (pageValue))
    {
        refreshHostedEditors();
        const juce::MessageManagerLock lock;
        resized();
    }

    if (value.refersToSameSourceAs (viewModeValue))
    {
        refreshHostedEditors();
        updateViewButtons();
        const juce::MessageManagerLock lock;
        resized();
    }
}

//==============================================================================
void VelmarinAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto backgroundId = juce::ResizableWindow::backgroundColourId;
    g.fillAll (lookAndFeel.isColourSpecified (backgroundId) ? lookAndFeel.findColour (backgroundId) : juce::Colours::black);

    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (juce::Colours::black);
    g.fillRect (0, 50, width, 2);

    const auto bothColumnsEmpty = processor.midiSlot.editor == nullptr && processor.synthSlot.editor == nullptr;

    if (static_cast<int> (viewModeValue.getValue()) == 2 && bothColumnsEmpty)
        g.fillRect (width / 2, 80, 2, height - 110);

    if (static_cast<int> (pageValue.getValue()) == aboutPage)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (g.getCurrentFont().withHeight (20.0f));
        g.drawText (VELMARIN_TEXT ("About Velmarin"),
                    juce::Rectangle<float> (10.0f, 0.0f, (float) juce::jmax (width - 20, 0), (float) juce::jmin (juce::jmax (height, 0), 60)),
                    juce::Justification::left,
                    true);
    }
}

//==============================================================================
void VelmarinAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &midiViewButton)
    {
        if (midiViewButton.getToggleState())
            processor.setViewMode (0);
    }
    else if (button == &bothViewButton)
    {
        if (bothViewButton.getToggleState())
            processor.setViewMode (2);
    }
    else if (button == &synthViewButton)
    {
        if (synthViewButton.getToggleState())
            processor.setViewMode (1);
    }
    else if (button == &midiPluginButton)
    {
        showPluginMenu (midiPluginButton, firstMidiItemId, knownMidiPlugins, browseMidiVstId);
    }
    else if (button == &synthPluginButton)
    {
        showPluginMenu (synthPluginButton, firstSynthItemId, knownSynthPlugins, browseSynthVstId);
    }
    else if (button == &menuButton)
    {
        showMainMenu();
    }
}

void VelmarinAudioProcessorEditor::showPluginMenu (juce::Button& button, int firstItemId, const juce::StringArray& knownNames, int browseVstId)
{
    juce::PopupMenu menu;
    buildPluginMenu (menu, firstItemId, knownNames);
    menu.addSeparator();
    menu.addItem (browseVstId, VELMARIN_TEXT ("Browse for a VST plug-in..."), true, false);
    menu.addItem (browseVstId + 1, VELMARIN_TEXT ("Browse for a VST3 plug-in..."), true, false);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button),
                        juce::ModalCallbackFunction::forComponent (pluginMenuFinished, this));
    button.setState (juce::Button::buttonNormal);
}

void VelmarinAudioProcessorEditor::buildPluginMenu (juce::PopupMenu& menu, int firstItemId, const juce::StringArray& knownNames)
{
    const auto folders = getPluginFolders();
    juce::Array<juce::File> files;

    for (int i = 0; i < folders.getNumPaths(); ++i)
        files.addArray (folders[i].findChildFiles (juce::File::findFilesAndDirectories, false, VELMARIN_TEXT ("*.so;*.vst;*.vst3")));

    juce::HashMap<juce::String, juce::String> pathByName (101);

    for (const auto& file : files)
    {
        const auto fileName = file.getFileNameWithoutExtension();
        const auto* knownName = std::find_if (knownNames.begin(), knownNames.end(),
                                              [&fileName] (const juce::String& name) { return fileName.startsWithIgnoreCase (name); });

        if (knownName == knownNames.end())
            continue;

        if (! pathByName.contains (*knownName)
            || fileName.length() < juce::File (pathByName[*knownName]).getFileNameWithoutExtension().length())
            pathByName.set (*knownName, file.getFullPathName());
    }

    juce::StringArray paths;

    for (juce::HashMap<juce::String, juce::String>::Iterator it (pathByName); it.next();)
        paths.add (it.getValue());

    if (paths.size() > 1)
        paths.sort (true);

    auto itemId = firstItemId;

    for (const auto& path : paths)
    {
        const auto itemName = juce::File (path).getFileNameWithoutExtension();
        menu.addItem (itemId, itemName, true, false);
        menuItemNames.set (itemId, itemName);
        menuItemFiles.set (itemId, path);
        ++itemId;
    }
}

void VelmarinAudioProcessorEditor::pluginMenuFinished (int result, VelmarinAudioProcessorEditor* editor)
{
    if (editor == nullptr)
        return;

    auto& processor = editor->processor;

    if (result >= firstSynthItemId)
        installAndShow (editor, processor, processor.synthSlot, editor->menuItemFiles[result]);
    else if (result >= firstMidiItemId)
        installAndShow (editor, processor, processor.midiSlot, editor->menuItemFiles[result]);
    else if (result == browseMidiVstId || result == browseMidiVst3Id || result == browseSynthVstId || result == browseSynthVst3Id)
        browseForPlugin (result, *editor);
}

void VelmarinAudioProcessorEditor::browseForPlugin (int result, VelmarinAudioProcessorEditor& editor)
{
    const auto forSynth = result == browseSynthVstId || result == browseSynthVst3Id;
    const auto forVst3 = result == browseMidiVst3Id || result == browseSynthVst3Id;

    const auto folders = forVst3 ? getVst3Folders() : getVstFolders();
    const auto initialFolder = folders.getNumPaths() > 0 ? folders[0] : juce::File();
    const juce::String title = forSynth ? VELMARIN_TEXT ("Load Synth Plugin").toString()
                                        : VELMARIN_TEXT ("Load MIDI Plugin").toString();
    const juce::String pattern = forVst3 ? VELMARIN_TEXT ("*.vst3").toString()
                                         : VELMARIN_TEXT ("*.so;*.vst").toString();

    auto& processor = editor.processor;
    auto& slot = forSynth ? processor.synthSlot : processor.midiSlot;

    // The host may close the editor while the dialog's modal loop runs; the plug-in is still
    // loaded, only the editor's part is skipped then.
    const juce::Component::SafePointer<VelmarinAudioProcessorEditor> safeEditor (&editor);
    juce::FileChooser chooser (title, initialFolder, pattern, true, false, nullptr);

    if (! chooser.browseForFileToOpen (nullptr))
        return;

    installAndShow (safeEditor, processor, slot, chooser.getResult().getFullPathName());
}

void VelmarinAudioProcessorEditor::installAndShow (juce::Component::SafePointer<VelmarinAudioProcessorEditor> editor,
                                                   VelmarinAudioProcessor& processor,
                                                   HostedSlot& slot,
                                                   const juce::String& path)
{
    // Choosing for a filled slot would change nothing; the user learns why.
    if (slot.isReady())
    {
        if (path.isNotEmpty())
            processor.showLoadFailure (LoadFailureMessages::title(), LoadFailureMessages::slotTaken (slot.instance->getName()));

        return;
    }

    processor.installPlugin (slot, path);

    if (editor == nullptr)
        return;

    editor->refreshHostedEditors();
    const juce::MessageManagerLock lock;
    editor->resized();
}

void VelmarinAudioProcessorEditor::showMainMenu()
{
    if (static_cast<int> (pageValue.getValue()) == aboutPage)
    {
        processor.setPage (mainPage);
        return;
    }

    juce::PopupMenu menu;
    menu.addItem (aboutItemId, VELMARIN_TEXT ("About Velmarin"), true, false);
    menu.addColouredItem (linkItemId, VELMARIN_TEXT ("Visit corvanta.com"), juce::Colours::white, true, false);

    // Read when the menu opens: another instance may have changed it.
    const auto chosenSlots = AutomationSettings::readSlotCount();
    juce::PopupMenu slotsMenu;
    slotsMenu.addSectionHeader (VELMARIN_TEXT ("For hosts that read the parameter list once: a fixed list of slots").toString());
    slotsMenu.addItem (automaticSlotsItemId, describeAutomaticSlots(), true, chosenSlots == AutomationSettings::automatic);
    slotsMenu.addItem (firstSlotsItemId, VELMARIN_TEXT ("Off: the hosted plug-ins' parameters").toString(), true, chosenSlots == 0);

    for (int i = 0; i < (int) std::size (AutomationSettings::offeredSlotCounts); ++i)
    {
        const auto count = AutomationSettings::offeredSlotCounts[i];
        slotsMenu.addItem (firstSlotsItemId + 1 + i, juce::String (count) + VELMARIN_TEXT (" slots").toString(), true, chosenSlots == count);
    }

    menu.addSeparator();
    menu.addSubMenu (VELMARIN_TEXT ("Automation slots").toString(), slotsMenu);

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton),
                        juce::ModalCallbackFunction::forComponent (mainMenuFinished, this));
    menuButton.setState (juce::Button::buttonNormal);
}

void VelmarinAudioProcessorEditor::mainMenuFinished (int result, VelmarinAudioProcessorEditor* editor)
{
    if (editor == nullptr)
        return;

    if (result == aboutItemId)
        editor->processor.setPage (aboutPage);
    else if (result == linkItemId)
        juce::Process::openDocument (VELMARIN_TEXT ("https://www.corvanta.com/velmarin"), {});
    else if (result == automaticSlotsItemId)
        editor->chooseAutomationSlots (AutomationSettings::automatic);
    else if (result >= firstSlotsItemId && result <= firstSlotsItemId + (int) std::size (AutomationSettings::offeredSlotCounts))
        editor->chooseAutomationSlots (result == firstSlotsItemId ? 0 : AutomationSettings::offeredSlotCounts[result - firstSlotsItemId - 1]);
}

void VelmarinAudioProcessorEditor::chooseAutomationSlots (int slotCount)
{
    const auto title = VELMARIN_TEXT ("Automation slots").toString();

    if (! AutomationSettings::writeSlotCount (slotCount))
    {
        processor.showLoadFailure (title, VELMARIN_TEXT ("Velmarin could not save the setting in ").toString()
                                              + AutomationSettings::getFile().getFullPathName()
                                              + VELMARIN_TEXT (". Check that the folder can be written.").toString());
        return;
    }

    // An instance keeps the list it was created with; hosts hold on to it.
    const auto slotsInThisHost = AutomationSettings::slotCountInHost (slotCount, processor.hostReadsParameterListAgain());
    processor.showLoadFailure (title, (slotsInThisHost > 0 ? VELMARIN_TEXT ("Velmarin instances created from now on in this host publish ").toString()
                                                                 + juce::String (slotsInThisHost) + VELMARIN_TEXT (" automation slots.").toString()
                                                           : VELMARIN_TEXT ("Velmarin instances created from now on in this host publish the hosted plug-ins' parameters.").toString())
                                          + VELMARIN_TEXT (" Add Velmarin again or reopen the project to use the change.").toString());
}

juce::String VelmarinAudioProcessorEditor::describeAutomaticSlots() const
{
    // What the automatic choice does in the host this instance runs in, and why.
    if (processor.hostReadsParameterListAgain())
        return VELMARIN_TEXT ("Automatic: the hosted plug-ins' parameters (this host reads them again)").toString();

    return VELMARIN_TEXT ("Automatic: ").toString() + juce::String (AutomationSettings::automaticSlotCount)
           + VELMARIN_TEXT (" slots (this host reads parameters once)").toString();
}

//==============================================================================
void VelmarinAudioProcessorEditor::timerCallback()
{
    refreshHostedEditors();
}

bool VelmarinAudioProcessorEditor::isOnMainPage() const
{
    return static_cast<int> (pageValue.getValue()) == mainPage;
}

bool VelmarinAudioProcessorEditor::isMidiColumnShown() const
{
    return isOnMainPage() && showsMidiColumn (static_cast<int> (viewModeValue.getValue()));
}

bool VelmarinAudioProcessorEditor::isSynthColumnShown() const
{
    return isOnMainPage() && showsSynthColumn (static_cast<int> (viewModeValue.getValue()));
}

void VelmarinAudioProcessorEditor::refreshHostedEditors()
{
    if (placing)
        return;

    const juce::MessageManagerLock lock;
    placeHostedEditors();

    auto attached = false;

    {
        const juce::ScopedValueSetter<bool> placingNow (placing, true);

        if (isOnMainPage())
        {
            attached |= attachHostedEditor (processor.midiSlot, isMidiColumnShown());
            attached |= attachHostedEditor (processor.synthSlot, isSynthColumnShown());
        }
    }

    placeHostedEditors();

    // A hosted editor may size itself while it is attached, when its changes are not followed.
    if (attached)
        resized();
}

bool VelmarinAudioProcessorEditor::attachHostedEditor (HostedSlot& slot, bool shown)
{
    if ((slot.editor != nullptr && slot.editor->getParentComponent() == this) || ! shown)
        return false;

    // A restore on the host's thread may still be filling and preparing the slot.
    if (slot.isReady() && slot.editor == nullptr)
        slot.editor = slot.instance->createEditor();

    if (slot.editor == nullptr)
        return false;

    slot.editor->setVisible (true);
    addChildComponent (slot.editor, -1);
    return true;
}

void VelmarinAudioProcessorEditor::placeHostedEditors()
{
    if (placing)
        return;

    const juce::MessageManagerLock lock;
    const juce::ScopedValueSetter<bool> placingNow (placing, true);

    const auto top = headerHeight + getMessageBandHeight();
    const auto midiShown = isMidiColumnShown();
    const auto synthShown = isSynthColumnShown();
    auto synthX = midiShown ? columnWidth : 0;

    // Every placement passes through the park, so that an embedded native window is moved even
    // when its place has not changed.
    if (auto* midiEditor = processor.midiSlot.editor)
    {
        midiEditor->setTopLeftPosition (parkedPosition, parkedPosition);

        if (midiShown)
        {
            midiEditor->setTopLeftPosition (0, top);
            synthX = juce::jmax (midiEditor->getWidth(), columnWidth);
        }
        else
        {
            synthX = 0;
        }
    }

    if (auto* synthEditor = processor.synthSlot.editor)
    {
        synthEditor->setTopLeftPosition (parkedPosition, parkedPosition);

        if (synthShown)
            synthEditor->setTopLeftPosition (synthX, top);
    }
}

void VelmarinAudioProcessorEditor::childBoundsChanged (juce::Component* child)
{
    if (handlingChildBounds || placing)
        return;

    const juce::ScopedValueSetter<bool> handling (handlingChildBounds, true);

    if (child != nullptr && (child == processor.midiSlot.editor || child == processor.synthSlot.editor))
    {
        const juce::MessageManagerLock lock;
        resized();
    }
}

} // namespace velmarin
