/*
 * Builds a fixed-size grid of controls for a processor's parameters: one cell per ranged
 * parameter, in the processor's order, holding a control chosen by parameter type, a caption and
 * an attachment that keeps control and parameter in step both ways. paint draws the background and
 * a title band with the processor's name; resized divides the space below into rows of columns
 * cells, filled row by row.
 */
#include "examples/common/ParameterPanelEditor.h"

// numColumns below 1 is raised to 1 so resized never divides by zero; parameters that are not
// ranged get no cell.
ParameterPanelEditor::ParameterPanelEditor (juce::AudioProcessor& processor, juce::Colour accentColour, int width, int height, int numColumns) :
    juce::AudioProcessorEditor (processor),
    accent (accentColour),
    columns (juce::jmax (1, numColumns))
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            addCell (*ranged);

    // Set after the cells exist so the first layout places them.
    setSize (width, height);
}

ParameterPanelEditor::~ParameterPanelEditor() = default;

void ParameterPanelEditor::addCell (juce::RangedAudioParameter& parameter)
{
    // Cell members are destroyed in reverse order of declaration, so the attachment goes before
    // the control it drives; only the attachment that matches the control is set.
    Cell cell;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        auto comboBox = std::make_unique<juce::ComboBox>();
        // Item IDs start at 1 because a ComboBox reserves 0 for no selection.
        comboBox->addItemList (choice->choices, 1);
        cell.comboBoxAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (parameter, *comboBox);
        cell.control = std::move (comboBox);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        auto button = std::make_unique<juce::ToggleButton>();
        button->setColour (juce::ToggleButton::tickColourId, accent);
        cell.buttonAttachment = std::make_unique<juce::ButtonParameterAttachment> (parameter, *button);
        cell.control = std::move (button);
    }
    else
    {
        auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag,
                                                      juce::Slider::TextBoxBelow);
        // Values show in the parameter's own text; they are set by dragging, not typed.
        slider->setTextBoxStyle (juce::Slider::TextBoxBelow, true, 80, 16);
        slider->setColour (juce::Slider::rotarySliderFillColourId, accent);
        slider->setColour (juce::Slider::thumbColourId, accent.brighter (0.4f));
        cell.sliderAttachment = std::make_unique<juce::SliderParameterAttachment> (parameter, *slider);
        cell.control = std::move (slider);
    }

    cell.caption = std::make_unique<juce::Label> (juce::String(), parameter.getName (32));
    cell.caption->setJustificationType (juce::Justification::centred);
    cell.caption->setFont (juce::Font (12.0f, juce::Font::bold));

    addAndMakeVisible (*cell.control);
    addAndMakeVisible (*cell.caption);
    // The components sit behind unique_ptr, so moving the Cell into the vector leaves the attached
    // controls where they are.
    cells.push_back (std::move (cell));
}

void ParameterPanelEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1e2127));

    auto titleArea = getLocalBounds().removeFromTop (titleHeight);
    g.setColour (accent.darker (0.6f));
    g.fillRect (titleArea);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (getAudioProcessor()->getName(), titleArea.reduced (12, 0), juce::Justification::centredLeft);
}

void ParameterPanelEditor::resized()
{
    if (cells.empty())
        return;

    auto area = getLocalBounds().withTrimmedTop (titleHeight).reduced (6);
    // Rounds up so a partial last row still gets space: 15 parameters in 5 columns make 3 rows, 10
    // make 2.
    const auto rows = ((int) cells.size() + columns - 1) / columns;
    const auto cellWidth = area.getWidth() / columns;
    const auto cellHeight = area.getHeight() / rows;

    for (size_t i = 0; i < cells.size(); ++i)
    {
        const auto column = (int) i % columns;
        const auto row = (int) i / columns;
        auto bounds = juce::Rectangle<int> (area.getX() + column * cellWidth, area.getY() + row * cellHeight, cellWidth, cellHeight)
                          .reduced (3);

        cells[i].caption->setBounds (bounds.removeFromTop (16));

        auto* control = cells[i].control.get();

        // Knobs fill their cell; a toggle is a centred 24-pixel square and a menu a full-width
        // strip 24 pixels high.
        if (dynamic_cast<juce::Slider*> (control) != nullptr)
            control->setBounds (bounds);
        else if (dynamic_cast<juce::ToggleButton*> (control) != nullptr)
            control->setBounds (bounds.withSizeKeepingCentre (24, 24));
        else
            control->setBounds (bounds.withSizeKeepingCentre (bounds.getWidth(), 24));
    }
}
