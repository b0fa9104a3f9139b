#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmarin
{

/** The editor's menu button: no background at all, only a fixed caption in the embedded Lobster
    typeface at the right edge, light grey normally and white under the mouse.
*/
class MenuButtonLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    MenuButtonLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&,
                               juce::Button&,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    /** Draws the look and feel's own caption, whatever the button's text. */
    void drawButtonText (juce::Graphics&,
                         juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuButtonLookAndFeel)
};

} // namespace velmarin
