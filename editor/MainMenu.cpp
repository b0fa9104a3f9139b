/*
 * Builds and handles the header's main menu. show() either leaves the About page or opens an
 * asynchronous popup whose result comes back through the editor's mainMenuFinished into
 * menuFinished, which dispatches on the item ids below. Choosing a slot count writes it to the
 * settings file and tells the user it applies only to instances created later. The automatic
 * item's text depends on whether this host reads the parameter list again.
 */
#include "editor/MainMenu.h"

#include "editor/VelmarinAudioProcessorEditor.h"
#include "processor/AutomationSettings.h"
#include "processor/VelmarinAudioProcessor.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    constexpr int aboutItemId = 1;
    constexpr int linkItemId = 6;
    constexpr int automaticSlotsItemId = 29;
    // firstSlotsItemId itself is the off choice and firstSlotsItemId + 1 + i is
    // offeredSlotCounts[i], so these ids must stay clear of the other items' ids.
    constexpr int firstSlotsItemId = 30;   // off, then the offered counts
}

//==============================================================================
MainMenu::MainMenu (VelmarinAudioProcessorEditor& editor, VelmarinAudioProcessor& p)
    : mainEditor (editor),
      processor (p),
      pageValue (p.getPageValue())
{
}

void MainMenu::show (juce::Button& menuButton)
{
    // On the About page the button works as a way back and no menu opens.
    if (static_cast<int> (pageValue.getValue()) == EditorLayout::aboutPage)
    {
        processor.setPage (EditorLayout::mainPage);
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
                        juce::ModalCallbackFunction::forComponent (VelmarinAudioProcessorEditor::mainMenuFinished, &mainEditor));
    // showMenuAsync returns at once, and the button is then set back to its normal state.
    menuButton.setState (juce::Button::buttonNormal);
}

void MainMenu::menuFinished (int result)
{
    if (result == aboutItemId)
        processor.setPage (EditorLayout::aboutPage);
    else if (result == linkItemId)
        juce::Process::openDocument (VELMARIN_TEXT ("https://www.corvanta.com/velmarin"), {});
    else if (result == automaticSlotsItemId)
        chooseAutomationSlots (AutomationSettings::automatic);
    else if (result >= firstSlotsItemId && result <= firstSlotsItemId + (int) std::size (AutomationSettings::offeredSlotCounts))
        chooseAutomationSlots (result == firstSlotsItemId ? 0 : AutomationSettings::offeredSlotCounts[result - firstSlotsItemId - 1]);
}

void MainMenu::chooseAutomationSlots (int slotCount)
{
    const auto title = VELMARIN_TEXT ("Automation slots").toString();

    // When the write fails, nothing else happens and the message names the file that could not be
    // written.
    if (! AutomationSettings::writeSlotCount (slotCount))
    {
        processor.showLoadFailure (title, VELMARIN_TEXT ("Velmarin could not save the setting in ").toString()
                                              + AutomationSettings::getFile().getFullPathName()
                                              + VELMARIN_TEXT (". Check that the folder can be written.").toString());
        return;
    }

    // An instance keeps the list it was created with; hosts hold on to it.
    const auto slotsInThisHost = AutomationSettings::slotCountInHost (slotCount, processor.hostReadsParameterListAgain());
    // A count above zero is reported as that many slots; zero or below is reported as publishing
    // the hosted plug-ins' parameters.
    processor.showNotice (title, (slotsInThisHost > 0 ? VELMARIN_TEXT ("Velmarin instances created from now on in this host publish ").toString()
                                                                 + juce::String (slotsInThisHost) + VELMARIN_TEXT (" automation slots.").toString()
                                                           : VELMARIN_TEXT ("Velmarin instances created from now on in this host publish the hosted plug-ins' parameters.").toString())
                                          + VELMARIN_TEXT (" Add Velmarin again or reopen the project to use the change.").toString());
}

juce::String MainMenu::describeAutomaticSlots() const
{
    // What the automatic choice does in the host this instance runs in, and why.
    if (processor.hostReadsParameterListAgain())
        return VELMARIN_TEXT ("Automatic: the hosted plug-ins' parameters (this host reads them again)").toString();

    // The number shown is automaticSlotCount, which applies only to hosts that read the parameter
    // list once.
    return VELMARIN_TEXT ("Automatic: ").toString() + juce::String (AutomationSettings::automaticSlotCount)
           + VELMARIN_TEXT (" slots (this host reads parameters once)").toString();
}

} // namespace velmarin
