#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

class VelmarinAudioProcessor;
class VelmarinAudioProcessorEditor;

/** The menu of the header's menu button: the About page, the web site and the choice of
    automation slots for instances created from now on. On the About page the button leads back
    to the main page instead.
*/
class MainMenu final
{
public:
    MainMenu (VelmarinAudioProcessorEditor& mainEditor, VelmarinAudioProcessor& processor);

    /** Shows the menu below the button, or leaves the About page. */
    void show (juce::Button& menuButton);

    /** Does what the item chosen says. */
    void menuFinished (int result);

    /** Stores the user's choice of automation slots for instances created from now on. */
    void chooseAutomationSlots (int slotCount);

    /** The menu's text for the automatic choice of automation slots in this host. */
    juce::String describeAutomaticSlots() const;

private:
    //==============================================================================
    VelmarinAudioProcessorEditor& mainEditor;
    VelmarinAudioProcessor& processor;
    juce::Value pageValue;

    JUCE_DECLARE_NON_COPYABLE (MainMenu)
};

} // namespace velmarin
