/*
 * Draws the menu button as a bare caption: the background hook paints nothing, and the text hook
 * ignores the button's own text and draws one fixed word, right-aligned, in the embedded Lobster
 * typeface.
 */
#include "panels/MenuButtonLookAndFeel.h"

#include "resources/ScrambledText.h"

#include <VelmarinFonts.h>

namespace velmarin
{

namespace
{
    constexpr float captionPointHeight = 28.0f;
    // Pixels between the caption's right edge and the button's right side.
    constexpr int captionRightInset = 10;

    juce::Typeface::Ptr createLobsterTypeface()
    {
        return juce::Typeface::createSystemTypefaceFor (VelmarinFonts::lobster_otf,
                                                        (size_t) VelmarinFonts::lobster_otfSize);
    }
}

// Left empty, so no fill or outline is drawn in any button state.
void MenuButtonLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool)
{
}

juce::Font MenuButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // Builds a new typeface on each call, apart from drawButtonText's shared font, at the same
    // point height that is drawn.
    return juce::Font (createLobsterTypeface()).withPointHeight (captionPointHeight);
}

void MenuButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // Loaded once for the whole process: every open editor draws its caption with the same typeface.
    static const juce::Font captionFont { createLobsterTypeface() };

    g.setFont (captionFont.withPointHeight (captionPointHeight));
    g.setColour (shouldDrawButtonAsHighlighted ? juce::Colours::white : juce::Colours::lightgrey);
    g.drawText (VELMARIN_TEXT ("More"),
                juce::Rectangle<float> (0.0f, 0.0f, (float) (button.getWidth() - captionRightInset), (float) button.getHeight()),
                juce::Justification::right,
                true);
}

} // namespace velmarin
