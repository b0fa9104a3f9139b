/*
 * Wires the header buttons and the two plug-in buttons to the processor's page and view-mode
 * values, and lays the window out from them. A change to either value calls updateLayout, which
 * refreshes the hosted editors and then runs resized. resized builds an EditorLayout from the
 * page, the view mode, whether the message bar is shown and the hosted editors' sizes; it applies
 * that layout's placement to each child. Menu choices come back through the static menu callbacks,
 * which forward to PluginMenus or MainMenu. A two-second timer keeps refreshing the hosted editors
 * between layout changes.
 */
#include "editor/VelmarinAudioProcessorEditor.h"

#include "editor/GenericHostedEditor.h"
#include "processor/ProcessorIds.h"
#include "processor/VelmarinAudioProcessor.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    // Radio group shared by the three view buttons, so toggling one on turns the other two off.
    constexpr int viewButtonsGroup = 2001;

    // keep leaves bounds and visibility alone; hide keeps the old bounds; show sets the bounds
    // before making the child visible.
    void applyPlacement (juce::Component& child, const EditorLayout::Placement& placement)
    {
        switch (placement.change)
        {
            case EditorLayout::Placement::Change::keep:
                break;
            case EditorLayout::Placement::Change::hide:
                child.setVisible (false);
                break;
            case EditorLayout::Placement::Change::show:
                child.setBounds (placement.bounds);
                child.setVisible (true);
                break;
        }
    }
}

//==============================================================================
VelmarinAudioProcessorEditor::VelmarinAudioProcessorEditor (VelmarinAudioProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      messageComponent (p.uiState.getPropertyAsValue (ids::noticeText(), nullptr, true)),
      aboutComponent (p),
      pageValue (p.getPageValue()),
      viewModeValue (p.getViewModeValue()),
      pluginMenus (*this, p),
      mainMenu (*this, p),
      hostedEditors (*this, p)
{
    midiViewButton.setButtonText (VELMARIN_TEXT ("MIDI"));
    synthViewButton.setButtonText (VELMARIN_TEXT ("Synth"));
    bothViewButton.setButtonText (VELMARIN_TEXT ("Both"));

    // buttonClicked acts only on the view button that ends up toggled on.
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

    // Shows the stored view mode before any click; it uses dontSendNotification, so no
    // buttonClicked follows.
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

    // From here on, a page or view-mode change reaches valueChanged and lays the window out again.
    pageValue.addListener (this);
    viewModeValue.addListener (this);

    // Hosted editors made before this window existed were made for no window; the update below
    // makes fresh ones for the columns that are shown.
    hostedEditors.deleteEditorsMadeForNoWindow();

    // The window always opens on the main page; updateLayout then sizes and places everything
    // directly.
    processor.setPage (EditorLayout::mainPage);
    updateLayout();
    // Besides each layout change, the hosted editors are refreshed every 2000 ms.
    startTimer (2000);
}

VelmarinAudioProcessorEditor::~VelmarinAudioProcessorEditor()
{
    // Stops the timer first, so no refresh runs while the window is being torn down.
    stopTimer();

    // Deaf first: a window being closed must not lay itself out again for the page it leaves,
    // which the host would see as a resize request from inside the close.
    pageValue.removeListener (this);
    viewModeValue.removeListener (this);
    processor.setPage (EditorLayout::mainPage);

    // Detaches the hosted editors, then clears the processor's pointer to this window, and only
    // then deletes them.
    hostedEditors.detachEditors();
    processor.mainEditor = nullptr;
    hostedEditors.deleteEditors();
}

//==============================================================================
void VelmarinAudioProcessorEditor::updateViewButtons()
{
    // 1 is synth, 2 is both, and any other value falls back to MIDI, the same numbering
    // buttonClicked passes to setViewMode.
    const auto mode = static_cast<int> (viewModeValue.getValue());
    auto& button = mode == 1 ? synthViewButton : (mode == 2 ? bothViewButton : midiViewButton);
    button.setToggleState (true, juce::dontSendNotification);
}

bool VelmarinAudioProcessorEditor::isMessageBarShown() const
{
    // With automation slots the bar only says when hosted parameters are left without one.
    if (processor.getNumAutomationSlots() > 0)
        return processor.getNumBoundSlots() < processor.getNumSlotCandidates();

    // Without automation slots, the bar shows only once both slots hold an instance and the host
    // parameters are not yet created. With slots, 8 candidates and 5 bound slots shows the bar.
    const auto bothLoaded = processor.midiSlot.instance != nullptr && processor.synthSlot.instance != nullptr;
    return bothLoaded && ! processor.hostParametersCreated;
}

EditorLayout VelmarinAudioProcessorEditor::getLayout() const
{
    // An empty column gives nullopt rather than a zero size, so the layout can tell "no editor"
    // from a 0 by 0 editor.
    const auto sizeOf = [] (const juce::Component* hostedEditor) -> std::optional<juce::Point<int>>
    {
        if (hostedEditor == nullptr)
            return std::nullopt;

        return juce::Point<int> (hostedEditor->getWidth(), hostedEditor->getHeight());
    };

    EditorLayout::State state;
    state.page = static_cast<int> (pageValue.getValue());
    state.viewMode = static_cast<int> (viewModeValue.getValue());
    state.messageBarShown = isMessageBarShown();
    state.midiEditorSize = sizeOf (processor.midiSlot.editor);
    state.synthEditorSize = sizeOf (processor.synthSlot.editor);
    return EditorLayout (state);
}

void VelmarinAudioProcessorEditor::updateLayout()
{
    // Refresh first, so that getLayout in resized sees the editors as they are now; resized then
    // runs with the message thread locked.
    hostedEditors.refresh();
    const juce::MessageManagerLock lock;
    resized();
}

void VelmarinAudioProcessorEditor::resized()
{
    const auto layout = getLayout();

    // The new size calls resized() again, and that call lays out the children.
    if (getWidth() != layout.size.x || getHeight() != layout.size.y)
    {
        // For example, if the layout asks for 900x600 while the window is 700x600, this resizes
        // and returns. The nested resized finds the sizes equal and places the children.
        setBounds (getX(), getY(), layout.size.x, layout.size.y);
        return;
    }

    applyPlacement (menuButton, layout.menuButton);
    applyPlacement (midiViewButton, layout.midiViewButton);
    applyPlacement (bothViewButton, layout.bothViewButton);
    applyPlacement (synthViewButton, layout.synthViewButton);
    // The menu button's look-and-feel is set again on every full layout pass.
    menuButton.setLookAndFeel (&menuLookAndFeel);
    applyPlacement (aboutComponent, layout.aboutComponent);

    // The About page covers the columns, which stay as they were.
    if (static_cast<int> (pageValue.getValue()) == EditorLayout::aboutPage)
        return;

    applyPlacement (messageComponent, layout.messageComponent);

    // Text is set only for a button being shown; keep or hide leaves its last text.
    auto placePluginButton = [] (juce::Button& button, const HostedSlot& slot, const EditorLayout::Placement& placement, const juce::String& emptyText)
    {
        // A ready slot's column gets an editor at the next refresh; until then its button says
        // what is loaded.
        if (placement.change == EditorLayout::Placement::Change::show)
            button.setButtonText (slot.isReady() ? GenericHostedEditor::describeMissingEditor (*slot.instance) : emptyText);

        applyPlacement (button, placement);
    };

    placePluginButton (midiPluginButton, processor.midiSlot, layout.midiPluginButton, VELMARIN_TEXT ("Choose a MIDI plug-in"));
    placePluginButton (synthPluginButton, processor.synthSlot, layout.synthPluginButton, VELMARIN_TEXT ("Choose a synth plug-in"));

    // The message bar may just have come or gone (the parameters were published), which moves
    // the hosted editors' top.
    hostedEditors.place();
    repaint();
}

void VelmarinAudioProcessorEditor::childBoundsChanged (juce::Component* child)
{
    hostedEditors.childBoundsChanged (child);
}

void VelmarinAudioProcessorEditor::valueChanged (juce::Value& value)
{
    if (value.refersToSameSourceAs (pageValue))
        updateLayout();

    // A view-mode change also moves the toggle to the matching button before the layout is redone.
    if (value.refersToSameSourceAs (viewModeValue))
    {
        updateViewButtons();
        updateLayout();
    }
}

void VelmarinAudioProcessorEditor::timerCallback()
{
    hostedEditors.refresh();
}

//==============================================================================
void VelmarinAudioProcessorEditor::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    const auto backgroundId = juce::ResizableWindow::backgroundColourId;
    // Uses the look-and-feel's window background when one is set, and black otherwise.
    g.fillAll (lookAndFeel.isColourSpecified (backgroundId) ? lookAndFeel.findColour (backgroundId) : juce::Colours::black);

    const auto width = getWidth();
    const auto height = getHeight();

    g.setColour (juce::Colours::black);
    // A 2 px black line at y 50 separates the header from the columns.
    g.fillRect (0, 50, width, 2);

    const auto bothColumnsEmpty = processor.midiSlot.editor == nullptr && processor.synthSlot.editor == nullptr;

    // The divider is drawn only in "Both" view with no hosted editor in either column. For a
    // 900x600 window it runs at x 450 from y 80, 490 px tall.
    if (static_cast<int> (viewModeValue.getValue()) == 2 && bothColumnsEmpty)
        g.fillRect (width / 2, 80, 2, height - 110);

    if (static_cast<int> (pageValue.getValue()) == EditorLayout::aboutPage)
    {
        g.setColour (juce::Colours::lightgrey);
        g.setFont (g.getCurrentFont().withHeight (20.0f));
        // The title's width is clamped at zero and its height capped at 60 px, so a tiny window
        // never gets a negative rectangle.
        g.drawText (VELMARIN_TEXT ("About Velmarin"),
                    juce::Rectangle<float> (10.0f, 0.0f, (float) juce::jmax (width - 20, 0), (float) juce::jmin (juce::jmax (height, 0), 60)),
                    juce::Justification::left,
                    true);
    }
}

//==============================================================================
void VelmarinAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // Mode numbers 0 MIDI, 2 both and 1 synth match updateViewButtons; a click that leaves a
    // button untoggled changes nothing.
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
        // The plug-in buttons open their column's menu below the button itself.
        pluginMenus.showMidiMenu (midiPluginButton);
    }
    else if (button == &synthPluginButton)
    {
        pluginMenus.showSynthMenu (synthPluginButton);
    }
    else if (button == &menuButton)
    {
        mainMenu.show (menuButton);
    }
}

void VelmarinAudioProcessorEditor::pluginMenuFinished (int result, VelmarinAudioProcessorEditor* editor)
{
    // A null editor drops the chosen item; otherwise the plug-in menus handle it, which may run a
    // modal loop that deletes this window.
    if (editor != nullptr)
        editor->pluginMenus.menuFinished (result);
}

void VelmarinAudioProcessorEditor::mainMenuFinished (int result, VelmarinAudioProcessorEditor* editor)
{
    // Same rule for the main menu: nothing happens without an editor.
    if (editor != nullptr)
        editor->mainMenu.menuFinished (result);
}

} // namespace velmarin
