#include "editor/GenericHostedEditor.h"

#include "editor/EditorLayout.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    constexpr int headingHeight = 40;
    constexpr int margin = 10;
    constexpr int refreshesPerSecond = 30;
}

GenericHostedEditor::GenericHostedEditor (juce::AudioPluginInstance& plugin)
    : AudioProcessorEditor (plugin),
      offered (plugin)
{
    heading.setText (describeMissingEditor (plugin), juce::dontSendNotification);
    heading.setJustificationType (juce::Justification::centredLeft);
    heading.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (heading);

    controls.reserve ((size_t) offered.size());

    for (int i = 0; i < offered.size(); ++i)
    {
        controls.push_back (std::make_unique<HostedParameterControl> (offered.getParameter (i)));
        rows.addAndMakeVisible (*controls.back());
    }

    viewport.setScrollBarsShown (true, false);
    viewport.setViewedComponent (&rows, false);
    addAndMakeVisible (viewport);

    const auto rowsHeight = offered.size() * rowHeight;
    // The height is clamped between emptyColumnHeight and maxHeight: 5 parameters give 40 + 150 +
    // 10 = 200, which becomes 400; 30 give 40 + 900 + 10 = 950, which becomes 600, and the rows
    // scroll.
    setSize (EditorLayout::columnWidth,
             juce::jlimit (EditorLayout::emptyColumnHeight, maxHeight, headingHeight + rowsHeight + margin));

    startTimerHz (refreshesPerSecond);
}

GenericHostedEditor::~GenericHostedEditor()
{
    stopTimer();
}

juce::String GenericHostedEditor::describeMissingEditor (const juce::AudioProcessor& plugin)
{
    return plugin.getName() + VELMARIN_TEXT (" is loaded. It has no editor of its own.").toString();
}

void GenericHostedEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void GenericHostedEditor::resized()
{
    auto bounds = getLocalBounds().reduced (margin, 0);
    heading.setBounds (bounds.removeFromTop (headingHeight));
    viewport.setBounds (bounds.withTrimmedBottom (margin));

    // The rows are as wide as the viewport less its scroll bar, so nothing scrolls sideways, and
    // exactly as tall as the stacked controls.
    rows.setSize (viewport.getWidth() - viewport.getScrollBarThickness(), getNumControls() * rowHeight);

    for (int i = 0; i < getNumControls(); ++i)
        controls[(size_t) i]->setBounds (0, i * rowHeight, rows.getWidth(), rowHeight);
}

void GenericHostedEditor::timerCallback()
{
    for (auto& control : controls)
        control->showLatestValue();
}

} // namespace velmarin
