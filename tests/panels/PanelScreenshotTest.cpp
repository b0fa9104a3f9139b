/*
 * Renders the about panel at two animation frames, the message bar at two widths and a menu button
 * at rest and hovered, and writes each image to the artefact folder through writeArtefact. The
 * test is skipped when that folder's variable is unset, since every write would then return false.
 */
#include "panels/AboutComponent.h"
#include "panels/MenuButtonLookAndFeel.h"
#include "panels/MessageComponent.h"
#include "processor/ProcessorIds.h"
#include "processor/VelmarinAudioProcessor.h"
#include "tests/panels/PanelImages.h"

#include <gtest/gtest.h>

namespace velmarin::test
{

// Pictures for a person to look at; nothing is asserted about their content here.
TEST (PanelScreenshots, WrittenToTheArtefactFolder)
{
    if (juce::SystemStats::getEnvironmentVariable ("VELMARIN_TEST_ARTEFACTS", {}).isEmpty())
        GTEST_SKIP() << "VELMARIN_TEST_ARTEFACTS is not set";

    VelmarinAudioProcessor processor;

    {
        AboutComponent about (processor);
        about.setSize (440, 320);
        // A fixed seed makes the random-driven parts of the about panel repeat from run to run, so
        // the pictures can be compared by eye.
        about.getRandom().setSeed (2024);
        processor.setPage (3);

        for (auto frame : { 243, 501 })
        {
            // The animation is advanced one timer tick at a time, so the second frame continues
            // from the first rather than starting afresh.
            while (about.getFrameCounter() != frame)
                about.timerCallback();

            EXPECT_TRUE (writeArtefact (renderComponent (about), "about-frame-" + juce::String (frame)));
        }

        processor.setPage (0);
    }

    {
        MessageComponent bar (processor.uiState.getPropertyAsValue (ids::noticeText(), nullptr, true));
        bar.setSize (440, 30);
        EXPECT_TRUE (writeArtefact (renderOver (bar, juce::Colours::darkgrey), "message-bar"));

        bar.setSize (200, 30);
        EXPECT_TRUE (writeArtefact (renderOver (bar, juce::Colours::darkgrey), "message-bar-narrow"));
    }

    {
        MenuButtonLookAndFeel lookAndFeel;
        juce::TextButton menuButton;
        menuButton.setLookAndFeel (&lookAndFeel);
        menuButton.setSize (120, 50);

        EXPECT_TRUE (writeArtefact (renderOver (menuButton, juce::Colours::black), "menu-button"));
        menuButton.setState (juce::Button::buttonOver);
        EXPECT_TRUE (writeArtefact (renderOver (menuButton, juce::Colours::black), "menu-button-over"));

        // Detaches the look-and-feel before either object is destroyed.
        menuButton.setLookAndFeel (nullptr);
    }
}

} // namespace velmarin::test
