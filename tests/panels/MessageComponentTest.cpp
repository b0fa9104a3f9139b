/*
 * Tests MessageComponent, a bar bound through a juce::Value to the processor's noticeText
 * property, so setting that property is all it takes to change what the bar shows. Rendered over
 * black or white, the bar must be a translucent yellow band with its text on one line inside
 * 10-pixel margins, cut with an ellipsis when too long. Values of any type are drawn as their
 * text, and only a real change of text on a visible bar repaints it.
 */
#include "panels/MessageComponent.h"
#include "processor/ProcessorIds.h"
#include "processor/VelmarinAudioProcessor.h"
#include "tests/panels/PanelImages.h"

#include <gtest/gtest.h>

namespace velmarin::test
{
namespace
{
    constexpr int barHeight = 30;

    /** A bar bound to the processor's notice text the way the editor binds it. */
    struct BarFixture
    {
        explicit BarFixture (int width)
        {
            bar.setSize (width, barHeight);
            bar.setVisible (true);
        }

        void show (const juce::var& text)
        {
            processor.uiState.setProperty (ids::noticeText(), text, nullptr);
        }

        VelmarinAudioProcessor processor;
        // The true argument makes the Value update synchronously, so a show reaches the bar before
        // the next line runs.
        MessageComponent bar { processor.uiState.getPropertyAsValue (ids::noticeText(), nullptr, true) };
    };

    // Over black the band is yellow at 230/255.
    const juce::Colour bandOverBlack (230, 230, 0);

    /** Pixels that are clearly text rather than the band or the edge of a glyph. */
    std::optional<juce::Rectangle<int>> textInk (const juce::Image& image)
    {
        std::optional<juce::Rectangle<int>> bounds;

        // Any pixel more than 60 away from the band colour counts as text; the union of those
        // pixels gives the ink bounds, or nothing if there are none.
        for (auto y = 0; y < image.getHeight(); ++y)
            for (auto x = 0; x < image.getWidth(); ++x)
                if (colourDistance (image.getPixelAt (x, y), bandOverBlack) > 60)
                    bounds = bounds.has_value() ? bounds->getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);

        return bounds;
    }
}

TEST (MessageBar, BandIsYellowAtAlphaE6)
{
    struct Case { juce::Colour background; juce::Colour band; };

    // Alpha 230 of 255: over black that gives 230, 230, 0; over white blue is 255 times 25/255, so
    // 255, 255, 25.
    const Case cases[] = {
        { juce::Colours::black, bandOverBlack },
        { juce::Colours::white, juce::Colour (255, 255, 25) },
    };

    BarFixture fixture (200);
    fixture.show ("");

    for (const auto& c : cases)
    {
        const auto image = renderOver (fixture.bar, c.background);

        for (auto y = 0; y < barHeight; ++y)
            for (auto x = 0; x < 200; ++x)
                ASSERT_LE (colourDistance (image.getPixelAt (x, y), c.band), 1) << "at " << x << ", " << y;
    }
}

TEST (MessageBar, TextStaysOnOneLineInsideTheMargins)
{
    struct Case { const char* name; int width; juce::String text; bool drawsText; };

    // Widths of 19 and 20 leave no room between the 10-pixel margins, so nothing is drawn; 40
    // leaves 20 pixels.
    const Case cases[] = {
        { "short", 300, "Both plug-ins are in place.", true },
        { "too long", 300, juce::String::repeatedString ("W", 200), true },
        { "empty", 300, {}, false },
        { "19 pixels", 19, "Hello", false },
        { "20 pixels", 20, "Hello", false },
        { "40 pixels", 40, "Hello", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BarFixture fixture (c.width);
        fixture.show (c.text);

        const auto ink = textInk (renderOver (fixture.bar, juce::Colours::black));
        // Whether text is drawn is checked first; the geometry checks only run where text is
        // expected.
        ASSERT_EQ (ink.has_value(), c.drawsText);

        if (! c.drawsText)
            continue;

        EXPECT_GE (ink->getX(), 10);
        EXPECT_LE (ink->getRight(), c.width - 10);
        EXPECT_LE (ink->getHeight(), 16) << "the text is never wrapped onto a second line";
        // The band is 30 tall, so the ink centre must lie within 4 pixels of y 15.
        EXPECT_NEAR (ink->getCentreY(), barHeight / 2, 4) << "the text is centred in the band";
    }
}

TEST (MessageBar, TooLongTextEndsInAnEllipsis)
{
    BarFixture fixture (300);
    fixture.show (juce::String::repeatedString ("W", 200));

    const auto image = renderOver (fixture.bar, juce::Colours::black);
    const auto ink = textInk (image);
    ASSERT_TRUE (ink.has_value());

    // The text reaches the right margin, and what ends it is low dots, not a capital W.
    EXPECT_GE (ink->getRight(), 290 - 14);
    const auto upperHalfBottom = ink->getY() + ink->getHeight() / 2;

    // Looks at the last four ink columns in the upper half: ellipsis dots sit low, so no
    // text-coloured pixel may appear there, whereas a W would put ink there.
    for (auto x = ink->getRight() - 4; x < ink->getRight(); ++x)
        for (auto y = ink->getY(); y < upperHalfBottom; ++y)
            EXPECT_LE (colourDistance (image.getPixelAt (x, y), bandOverBlack), 60) << "at " << x << ", " << y;
}

TEST (MessageBar, ShowsAnyValueAsText)
{
    BarFixture number (200);
    // An int 42 and the string "42" must draw identical images.
    number.show (42);

    BarFixture text (200);
    text.show ("42");

    const auto shown = renderOver (number.bar, juce::Colours::black);

    ASSERT_TRUE (textInk (shown).has_value());
    EXPECT_TRUE (imagesMatch (shown, renderOver (text.bar, juce::Colours::black)));
}

TEST (MessageBar, RepaintsWholeWhenTheTextChanges)
{
    BarFixture fixture (200);
    fixture.show ("first");
    auto* repaints = countRepaints (fixture.bar);

    fixture.show ("second");
    EXPECT_EQ (repaints->wholeRepaints, 1);

    fixture.show ("second");
    // Setting the same value again notifies no listener, so no repaint follows.
    EXPECT_EQ (repaints->wholeRepaints, 1) << "an unchanged text asks for nothing";

    // The count is taken after hiding, so the check below covers only the change made while
    // hidden.
    fixture.bar.setVisible (false);
    const auto repaintsWhileShown = repaints->wholeRepaints + repaints->partialRepaints;
    fixture.show ("third");
    EXPECT_EQ (repaints->wholeRepaints + repaints->partialRepaints, repaintsWhileShown) << "a hidden bar repaints nothing";

    // Shown again, it has the latest text.
    fixture.bar.setVisible (true);
    // A fresh bar showing the same text is the reference for what the re-shown bar must draw.
    BarFixture reference (200);
    reference.show ("third");

    EXPECT_TRUE (imagesMatch (renderOver (fixture.bar, juce::Colours::black),
                              renderOver (reference.bar, juce::Colours::black)));
}

} // namespace velmarin::test
