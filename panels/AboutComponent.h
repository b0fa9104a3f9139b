#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

class VelmarinAudioProcessor;

/** The About page: version, a few lines of text, a close button and a small animation of input
    notes entering a box from the right and randomly gated output notes leaving it to the left.
    The animation runs only while the processor's page is the About page.
*/
class AboutComponent final : public juce::Component,
                             public juce::Timer,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener,
                             public juce::Value::Listener
{
public:
    explicit AboutComponent (VelmarinAudioProcessor&);
    ~AboutComponent() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void valueChanged (juce::Value&) override;

    //==============================================================================
    static constexpr int numSteps = 240;
    static constexpr int numRows = 12;

    /** The source of the pattern and of the glow's flicker, randomly seeded; seed it for a
        reproducible animation.
    */
    juce::Random& getRandom() noexcept                      { return random; }

    int getFrameCounter() const noexcept                    { return frameCounter; }
    int getFlashCounter() const noexcept                    { return flashCounter; }

    /** 0 for no note, 1 for a note. */
    int getInputNote (int step, int row) const noexcept     { return inputPattern[step][row]; }

    /** 0 for no note, 1 for a note, 2 for a dimmed note. */
    int getOutputNote (int step, int row) const noexcept    { return outputPattern[step][row]; }

private:
    void regeneratePattern();
    void startAnimation();
    void stopAnimation();

    //==============================================================================
    VelmarinAudioProcessor& processor;
    juce::Random random;
    int frameCounter = 0;
    int flashCounter = 0;
    juce::Label versionLabel;
    juce::TextEditor versionField;
    juce::TextButton closeButton;
    juce::Value pageValue;
    juce::Label upperInfoLabel;
    juce::Label lowerInfoLabel;
    juce::Label footerLabel;
    int outputPattern[numSteps][numRows] {};
    int inputPattern[numSteps][numRows] {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutComponent)
};

} // namespace velmarin
