/*
 * Checks MenuButtonLookAndFeel by drawing through it into images: the caption alone via
 * drawButtonText, the whole button via renderOver. MenuButton pairs a TextButton with the look and
 * detaches it on destruction, and captionOverBlack draws into a cleared RGB image, so every
 * brighter pixel is caption ink. The tests pin the caption colour to the highlight flag alone, its
 * right anchoring and shortening, a button that paints nothing but its caption, and the font.
 */
#include "panels/MenuButtonLookAndFeel.h"
#include "tests/panels/PanelImages.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    constexpr int buttonHeight = 50;

    /** A text button that draws with the menu look, as the editor's menu button does. */
    struct MenuButton
    {
        explicit MenuButton (int width, const juce::String& text = "Menu")
        {
            button.setButtonText (text);
            button.setSize (width, buttonHeight);
            button.setLookAndFeel (&lookAndFeel);
        }

        // Clears the look from the button before either member is destroyed.
        ~MenuButton()
        {
            button.setLookAndFeel (nullptr);
        }

        /** Only the caption, drawn over black. */
        juce::Image captionOverBlack (bool highlighted, bool down)
        {
            // The last argument clears the image, which for an RGB image means black.
            juce::Image image (juce::Image::RGB, button.getWidth(), buttonHeight, true);
            juce::Graphics g (image);
            lookAndFeel.drawButtonText (g, button, highlighted, down);
            return image;
        }

        MenuButtonLookAndFeel lookAndFeel;
        juce::TextButton button;
    };

    juce::Colour brightestPixel (const juce::Image& image)
    {
        juce::Colour brightest (juce::Colours::black);

        // Keeps the pixel with the highest red; for grey or white ink over black that is the most
        // fully covered pixel, and ties keep the first in scan order.
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getRed() > brightest.getRed())
                    brightest = image.getPixelAt (x, y);

        return brightest;
    }
}

TEST (MenuLook, CaptionColourFollowsOnlyTheMouseOver)
{
    struct Case { bool highlighted; bool down; juce::Colour caption; };

    // down changes nothing: only highlighted chooses between light grey and white.
    const Case cases[] = {
        { false, false, juce::Colours::lightgrey },
        { false, true, juce::Colours::lightgrey },
        { true, false, juce::Colours::white },
        { true, true, juce::Colours::white },
    };

    MenuButton menu (150);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("highlighted ") + (c.highlighted ? "yes" : "no") + ", down " + (c.down ? "yes" : "no"));
        // The strokes are wide enough for fully covered pixels in the caption's own colour.
        EXPECT_EQ (brightestPixel (menu.captionOverBlack (c.highlighted, c.down)), c.caption);
    }
}

TEST (MenuLook, CaptionEndsTenPixelsLeftOfTheRightEdge)
{
    // The script typeface's last stroke runs a little past its advance, so the ink ends a fixed
    // couple of pixels off the text box's right edge, the same for every width.
    std::optional<int> inkGap;

    for (auto width : { 100, 150, 400 })
    {
        SCOPED_TRACE (width);
        MenuButton menu (width);

        const auto ink = inkBounds (menu.captionOverBlack (false, false), juce::Colours::black);
        ASSERT_TRUE (ink.has_value());

        // The gap is measured from the button's right edge and must be near 10 and identical at
        // every width.
        const auto gap = width - ink->getRight();
        EXPECT_NEAR (gap, 10, 3);
        EXPECT_EQ (gap, inkGap.value_or (gap)) << "the caption is anchored to the right edge";
        inkGap = gap;

        EXPECT_GE (ink->getX(), 0);
    }
}

TEST (MenuLook, CaptionTooLongForTheButtonIsShortened)
{
    MenuButton wide (400);
    MenuButton narrow (60);

    const auto fullInk = inkBounds (wide.captionOverBlack (false, false), juce::Colours::black);
    const auto shortenedInk = inkBounds (narrow.captionOverBlack (false, false), juce::Colours::black);
    ASSERT_TRUE (fullInk.has_value());
    ASSERT_TRUE (shortenedInk.has_value());

    EXPECT_GE (shortenedInk->getX(), 0);
    // The 10-pixel right margin plus the 3-pixel tolerance used for the gap above.
    EXPECT_LE (shortenedInk->getRight(), 60 - 10 + 3);
    EXPECT_LT (shortenedInk->getWidth(), fullInk->getWidth());
}

TEST (MenuLook, ButtonShowsOnlyItsFixedCaption)
{
    struct Case { const char* name; juce::String text; juce::Button::ButtonState state; bool highlighted; };

    const Case cases[] = {
        { "normal", "Menu", juce::Button::buttonNormal, false },
        { "other text", "Something else entirely", juce::Button::buttonNormal, false },
        { "mouse over", "Menu", juce::Button::buttonOver, true },
        { "pressed", "Menu", juce::Button::buttonDown, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MenuButton menu (150, c.text);
        // A red button colour and any state must still render the same as the caption alone.
        menu.button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
        menu.button.setState (c.state);

        // Nothing but the caption: no background, outline or pressed look, whatever the button's text.
        MenuButton reference (150);
        juce::Image captionOnly (juce::Image::RGB, 150, buttonHeight, true);
        {
            juce::Graphics g (captionOnly);
            // The reference always carries the text Menu and draws with down false, so a button
            // with other text or a pressed state must still show just this caption.
            reference.lookAndFeel.drawButtonText (g, reference.button, c.highlighted, false);
        }

        EXPECT_TRUE (imagesMatch (renderOver (menu.button, juce::Colours::black), captionOnly));
    }
}

TEST (MenuLook, ButtonFontIsTheEmbeddedTypefaceAt28Points)
{
    MenuButton menu (150);

    for (auto height : { 10, 50, 200 })
    {
        SCOPED_TRACE (height);
        // The result must be the same whatever height is passed.
        const auto font = menu.lookAndFeel.getTextButtonFont (menu.button, height);

        EXPECT_TRUE (font.getTypefacePtr()->getName().startsWith ("Lobster"));
        EXPECT_NEAR (font.getHeightInPoints(), 28.0f, 0.01f);
    }
}

} // namespace velmarin::test
