#include "tests/editor/EditorFixture.h"

namespace velmarin::test
{

namespace
{
    int pageOf (VelmarinAudioProcessor& processor)      { return static_cast<int> (processor.getPageValue().getValue()); }
    int modeOf (VelmarinAudioProcessor& processor)      { return static_cast<int> (processor.getViewModeValue().getValue()); }

    void click (juce::Button& button)
    {
        button.triggerClick();
        deliverPendingMessages();
    }

    /** Highlights the menu's first item from the keyboard and picks it. */
    void chooseFirstItem (juce::Component& menu)
    {
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        deliverPendingMessages();
    }

    /** Everything a view-button click could change: the editor's size and its children's places,
        visibility and toggle states.
    */
    juce::StringArray describe (juce::Component& editor)
    {
        juce::StringArray lines { editor.getBounds().toString() };

        for (auto* child : editor.getChildren())
        {
            const auto* button = dynamic_cast<juce::Button*> (child);
            lines.add (child->getBounds().toString() + (child->isVisible() ? " shown" : " hidden")
                       + (button != nullptr && button->getToggleState() ? " on" : ""));
        }

        return lines;
    }
}

//==============================================================================
struct ViewClickCase
{
    const char* name;
    int mode;
    Child clicked;
    int expectedMode;
};

class ViewButtonClick : public ::testing::TestWithParam<ViewClickCase> {};

TEST_P (ViewButtonClick, SelectsTheViewModeOfTheButton)
{
    const auto& param = GetParam();
    EditorFixture fixture;
    fixture.loadMidi ("MidiTenParameters");
    fixture.loadSynth ("SynthThirtyParameters");
    fixture.processor->setViewMode (param.mode);
    auto& editor = fixture.openEditor();

    // The same view, reached without the click, is what the click must end in.
    fixture.processor->setViewMode (param.expectedMode);
    const auto expected = describe (editor);
    fixture.processor->setViewMode (param.mode);

    click (fixture.button (param.clicked));

    EXPECT_EQ (modeOf (*fixture.processor), param.expectedMode);
    EXPECT_EQ (describe (editor), expected);
    EXPECT_TRUE (fixture.button (param.clicked).getToggleState());
}

INSTANTIATE_TEST_SUITE_P (Rows, ViewButtonClick, ::testing::Values (
    ViewClickCase { "midiToBoth", 0, Child::bothViewButton, 2 },
    ViewClickCase { "bothToSynth", 2, Child::synthViewButton, 1 },
    ViewClickCase { "synthToMidi", 1, Child::midiViewButton, 0 },
    // A button that is already on stays on and changes nothing.
    ViewClickCase { "midiAgain", 0, Child::midiViewButton, 0 },
    ViewClickCase { "bothAgain", 2, Child::bothViewButton, 2 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (MenuButton, ClosesTheAboutPageWithoutOpeningTheMenu)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    fixture.processor->setPage (3);

    click (fixture.button (Child::menuButton));

    EXPECT_EQ (pageOf (*fixture.processor), 0);
    EXPECT_EQ (findShownMenu(), nullptr);
    EXPECT_EQ (editor.getWidth(), 480);
}

TEST (MenuButton, OpensTheMainMenuWhoseFirstItemShowsTheAboutPage)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    auto* menu = clickForMenu (fixture.button (Child::menuButton));
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (itemTextsOf (*menu), juce::StringArray ({ "About Velmarin", "Visit corvanta.com", "", "Automation slots" }));
    EXPECT_EQ (fixture.button (Child::menuButton).getState(), juce::Button::buttonNormal);

    chooseFirstItem (*menu);

    EXPECT_EQ (findShownMenu(), nullptr);
    EXPECT_EQ (pageOf (*fixture.processor), 3);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 440, 370));
}

TEST (MenuButton, MainMenuResultsOtherThanTheItemsChangeNothing)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();

    for (auto result : { 0, 2, 14, 24, 1000, 2000 })
    {
        VelmarinAudioProcessorEditor::mainMenuFinished (result, &editor);
        EXPECT_EQ (pageOf (*fixture.processor), 0) << result;
    }

    VelmarinAudioProcessorEditor::mainMenuFinished (1, &editor);
    EXPECT_EQ (pageOf (*fixture.processor), 3);
}

//==============================================================================
struct ClosingCase
{
    const char* name;
    Child button;

    // The key that reaches an item with a callback: a plug-in menu may open with a submenu (the
    // installed LV2 plug-ins), which Return would only open, so its last item is taken.
    int keyToTheItem;
};

class ClosingWithAMenuOpen : public ::testing::TestWithParam<ClosingCase> {};

// An item is chosen after the editor has gone: its callback would reach a deleted editor (or, in
// a plug-in menu, open a file chooser), so it must not run at all.
TEST_P (ClosingWithAMenuOpen, RunsNoMenuCallback)
{
    EditorFixture fixture;
    fixture.processor->setViewMode (2);
    fixture.openEditor();

    const juce::Component::SafePointer<juce::Component> menu (clickForMenu (fixture.button (GetParam().button)));
    ASSERT_NE (menu, nullptr);
    menu->keyPressed (juce::KeyPress (GetParam().keyToTheItem));

    fixture.closeEditor();
    ASSERT_NE (menu, nullptr);
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    deliverPendingMessages();

    EXPECT_EQ (findShownMenu(), nullptr);
    EXPECT_EQ (fixture.processor->mainEditor, nullptr);
    EXPECT_EQ (pageOf (*fixture.processor), 0);
    EXPECT_EQ (fixture.processor->midiSlot.instance, nullptr);
    EXPECT_EQ (fixture.processor->synthSlot.instance, nullptr);
}

INSTANTIATE_TEST_SUITE_P (Rows, ClosingWithAMenuOpen, ::testing::Values (
    ClosingCase { "mainMenu", Child::menuButton, juce::KeyPress::downKey },
    ClosingCase { "midiPluginMenu", Child::midiPluginButton, juce::KeyPress::upKey },
    ClosingCase { "synthPluginMenu", Child::synthPluginButton, juce::KeyPress::upKey }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
