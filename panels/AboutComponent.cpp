/*
 * Shows an About page with labels, a read-only version field, a close button and a painted
 * animation of note patterns scrolling through a box. The component listens to the processor's
 * page value: when it equals aboutPage, a 16 ms timer starts, and each tick advances frameCounter
 * and repaints. Every framesPerCycle ticks the two pattern grids are rebuilt with random output
 * colours. paint() turns frameCounter into a step and a pixel offset, draws both bands and a
 * flickering glow while input reaches the box. The close button sends the processor back to page
 * 0.
 */
#include "panels/AboutComponent.h"

#include "processor/VelmarinAudioProcessor.h"
#include "resources/ScrambledText.h"

namespace velmarin
{

namespace
{
    constexpr int aboutPage = 3;
    constexpr int frameIntervalMs = 16;
    // A full cycle scrolls 240 steps one pixel at a time: 240 × 8 = 1920 frames, about 31 seconds
    // at 16 ms per frame.
    constexpr int framesPerCycle = 1920; // 240 steps of 8 pixels, one pixel per frame

    // The pattern: nine blocks of three sustained notes, twelve steps long, nine steps apart.
    constexpr int firstBlockStep = 48;
    // Block starts run 48, 69, 90 … 216, which is (216 − 48) / 21 + 1 = 9 blocks; the last block
    // covers steps 216 to 227.
    constexpr int lastBlockStep = 216;
    constexpr int blockSpacing = 21;
    constexpr int notesPerBlock = 12;
    constexpr int noteRows[] = { 2, 4, 6 };

    // The animation: two bands of 21 steps, 8 pixels each, scrolling one pixel per frame.
    constexpr int pixelsPerStep = 8;
    constexpr int stepsPerBand = 21;
    constexpr int bandWidth = 160;
    constexpr int outputBandLeft = 49;
    constexpr int inputBandLeft = 231;
    constexpr int firstRowTop = 101;
    constexpr int glowFrames = 3;

    juce::Colour scaledByFiveSevenths (juce::Colour colour)
    {
        // 0.7142857 is 5/7, so a component of 128 becomes 91; alpha is kept unchanged.
        const auto scale = [] (juce::uint8 component) { return (juce::uint8) ((float) component * 0.7142857f); };
        return juce::Colour (scale (colour.getRed()), scale (colour.getGreen()), scale (colour.getBlue()), colour.getAlpha());
    }
}

//==============================================================================
AboutComponent::AboutComponent (VelmarinAudioProcessor& processorToUse)
    : processor (processorToUse),
      pageValue (processor.getPageValue())
{
    const juce::Font textFont (16.0f);

    versionLabel.setText (VELMARIN_TEXT ("Version:"), juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    versionLabel.setFont (textFont);

    footerLabel.setText (VELMARIN_TEXT ("Velmarin by Corvanta"), juce::dontSendNotification);
    footerLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    footerLabel.setFont (textFont);

    versionField.setFont (textFont);
    versionField.setText (VELMARIN_TEXT ("1.0"));
    versionField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    versionField.setColour (juce::TextEditor::textColourId, juce::Colours::lightgrey);
    versionField.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::lightgrey);
    // The text was inserted in the default colour; this also recolours it.
    versionField.applyFontToAllText (textFont);
    // Disabling the field makes it a display only, so the version text cannot be edited.
    versionField.setEnabled (false);

    upperInfoLabel.setText (VELMARIN_TEXT ("Your MIDI plug-in plays your synth, as one instrument."), juce::dontSendNotification);
    upperInfoLabel.setFont (textFont);
    upperInfoLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    upperInfoLabel.setJustificationType (juce::Justification::centred);

    lowerInfoLabel.setText (VELMARIN_TEXT ("Pick one of each, then play as usual."), juce::dontSendNotification);
    lowerInfoLabel.setFont (textFont);
    lowerInfoLabel.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    lowerInfoLabel.setJustificationType (juce::Justification::centred);

    closeButton.setButtonText (VELMARIN_TEXT ("Got it"));
    closeButton.addListener (this);

    pageValue.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &versionLabel, &footerLabel, &versionField,
                                                                 &closeButton, &upperInfoLabel, &lowerInfoLabel })
        addAndMakeVisible (child);

    // Idle until the page value says the About page is shown.
    stopAnimation();
}

AboutComponent::~AboutComponent()
{
    stopTimer();
    // The timer is stopped before the listener is removed, so no further frames arrive while the
    // component is being torn down.
    pageValue.removeListener (this);
}

//==============================================================================
void AboutComponent::buttonClicked (juce::Button* button)
{
    if (button == &closeButton)
        processor.setPage (0);
}

void AboutComponent::valueChanged (juce::Value& value)
{
    // Only the processor's page value is handled; any other Value that reports a change is
    // ignored.
    if (! value.refersToSameSourceAs (pageValue))
        return;

    if ((int) value.getValue() == aboutPage)
        startAnimation();
    else
        stopAnimation();
}

void AboutComponent::startAnimation()
{
    // Repeated page-3 notifications do not restart the animation or reroll the pattern while it is
    // already running.
    if (isTimerRunning())
        return;

    regeneratePattern();
    frameCounter = 0;
    flashCounter = 0;
    startTimer (frameIntervalMs);
}

void AboutComponent::stopAnimation()
{
    if (! isTimerRunning())
        return;

    frameCounter = 0;
    flashCounter = 0;
    stopTimer();
}

void AboutComponent::timerCallback()
{
    if (++frameCounter >= framesPerCycle)
    {
        frameCounter = 0;
        regeneratePattern();
    }

    repaint();
}

void AboutComponent::regeneratePattern()
{
    // Both grids are cleared first, so the steps between blocks stay silent and stale notes from
    // the previous cycle disappear.
    juce::zeromem (outputPattern, sizeof (outputPattern));
    juce::zeromem (inputPattern, sizeof (inputPattern));

    for (auto blockStart = firstBlockStep; blockStart <= lastBlockStep; blockStart += blockSpacing)
    {
        for (auto step = blockStart; step < blockStart + notesPerBlock; ++step)
        {
            for (auto row : noteRows)
            {
                inputPattern[step][row] = 1;

                // Half the time the result is 0 (no note). Otherwise it is 1 or 2 with equal odds,
                // so each colour appears a quarter of the time.
                const auto candidate = random.nextBool() ? (random.nextBool() ? 1 : 2) : 0;
                // The smallest step is 48, so step − 1 never goes below 0.
                const auto previous = outputPattern[step - 1][row];

                // A note that is already sounding keeps its colour until the gate closes.
                outputPattern[step][row] = candidate == 0 ? 0 : (previous > 0 ? previous : candidate);
            }
        }
    }
}

//==============================================================================
void AboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (getWidth() <= 0)
        return;

    g.setColour (juce::Colours::lightgrey);
    g.fillRect (48, 112, 344, 50);

    // For example, frameCounter 19 gives firstStep 2 and subStep 3.
    const auto firstStep = frameCounter / pixelsPerStep;
    const auto subStep = frameCounter % pixelsPerStep;
    const auto dimmedGreen = scaledByFiveSevenths (juce::Colours::green);
    auto inputReachesBox = false;

    for (auto step = firstStep; step < firstStep + stepsPerBand && step < numSteps; ++step)
    {
        // Both bands are clipped to their 160 pixels: the first column loses subStep pixels on
        // the left, the last one keeps only subStep.
        const auto dx = pixelsPerStep * (step - firstStep) - subStep;
        const auto left = juce::jmax (dx, 0);
        // With subStep 3, the first column has dx −3, left 0 and width 5. The 21st column has dx
        // 157 and width 160 − 157 = 3. When subStep is 0, the 21st column has width 0.
        const auto width = juce::jmin (dx + pixelsPerStep, bandWidth) - left;

        for (auto row = 0; row < numRows; ++row)
        {
            const auto y = firstRowTop + pixelsPerStep * row;

            // The input band runs one band ahead: what enters the box now leaves it a band later.
            if (inputPattern[(step + stepsPerBand) % numSteps][row] > 0)
            {
                g.setColour (juce::Colours::blue);
                g.fillRect (inputBandLeft + left, y, width, pixelsPerStep);
                // The glow is triggered only when a lit input cell sits in the leftmost column,
                // which starts at x 231, the right edge of the box drawn at x 201.
                inputReachesBox = inputReachesBox || step == firstStep;
            }

            if (const auto note = outputPattern[step][row]; note > 0)
            {
                g.setColour (note == 1 ? juce::Colours::green : dimmedGreen);
                g.fillRect (outputBandLeft + left, y, width, pixelsPerStep);
            }
        }
    }

    // flashCounter is recharged to 3 while input touches the box. Otherwise it counts down once
    // per paint, so the glow outlasts the input by a few paints.
    if (inputReachesBox)
        flashCounter = glowFrames;
    else if (flashCounter > 0)
        --flashCounter;

    g.setColour (juce::Colours::darkgrey);
    g.fillRect (201, 112, 30, 50);

    if (flashCounter > 0)
    {
        // The radial gradient is centred in the box, and the random opacity on each paint makes it
        // flicker.
        g.setGradientFill (juce::ColourGradient (juce::Colours::yellow, 216.0f, 137.0f,
                                                 juce::Colours::darkgrey, 226.0f, 100.0f,
                                                 true));
        g.setOpacity (random.nextFloat());
        g.fillRect (206, 112, 20, 50);
    }
}

void AboutComponent::resized()
{
    // Rows from the top, each clamped to the height that is left; 20-pixel margins at the sides.
    auto area = getLocalBounds();
    area.removeFromTop (14);
    area.reduce (20, 0);

    // The version row is 26 pixels high: the label takes 100 pixels and the field takes the rest,
    // minus 20 pixels on the right.
    auto versionRow = area.removeFromTop (26);
    versionLabel.setBounds (versionRow.removeFromLeft (100));
    versionRow.removeFromRight (20);
    versionField.setBounds (versionRow);

    // The animation is painted in this band.
    area.removeFromTop (147);

    upperInfoLabel.setBounds (area.removeFromTop (16));
    lowerInfoLabel.setBounds (area.removeFromTop (16));
    area.removeFromTop (16);
    // The button loses 150 pixels on each side; for example, a 400-pixel area gives a 100-pixel
    // button at area x 150. jmax keeps the width at 0 when the area is narrower than 300 pixels.
    closeButton.setBounds (area.removeFromTop (26).withTrimmedLeft (150).withWidth (juce::jmax (0, area.getWidth() - 300)));
    area.removeFromTop (16);
    footerLabel.setBounds (area.removeFromTop (26));
}

} // namespace velmarin
