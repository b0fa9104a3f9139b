#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A fixed-size editor that shows every parameter of its processor as one control in a grid:
    a knob for numbers, a menu for choices and a switch for on/off parameters.
*/
class ParameterPanelEditor final : public juce::AudioProcessorEditor
{
public:
    ParameterPanelEditor (juce::AudioProcessor& processor, juce::Colour accentColour, int width, int height, int numColumns);
    ~ParameterPanelEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    /** One parameter's control, its caption and the one attachment that fits the control. */
    struct Cell
    {
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::Label> caption;
        std::unique_ptr<juce::SliderParameterAttachment> sliderAttachment;
        std::unique_ptr<juce::ComboBoxParameterAttachment> comboBoxAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> buttonAttachment;
    };

    void addCell (juce::RangedAudioParameter& parameter);

    const juce::Colour accent;
    const int columns;
    std::vector<Cell> cells;

    static constexpr int titleHeight = 36;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterPanelEditor)
};
