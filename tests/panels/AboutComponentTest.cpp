/*
 * Tests the About panel's note animation, painting, layout and close button against a real
 * processor. AboutFixture seeds the panel's own juce::Random, so replayPattern can redraw the
 * expected input and output grids from a second Random with the same seed, and the tests compare
 * them draw for draw. Entering the page through processor.setPage builds a fresh pattern and
 * starts the timer; each timerCallback advances the frame counter that drives scrolling, the box
 * glow and the return to frame 0. expectedAnimationPixel recomputes from the frame and the grids
 * what each rendered pixel should be.
 */
#include "panels/AboutComponent.h"
#include "processor/ProcessorIds.h"
#include "processor/VelmarinAudioProcessor.h"
#include "tests/panels/PanelImages.h"

#include <gtest/gtest.h>

#include <array>

namespace velmarin::test
{
namespace
{
    // Page index the processor uses for the About page; page 0 is where the close button leads.
    constexpr int aboutPage = 3;
    constexpr int numSteps = AboutComponent::numSteps;
    constexpr int numRows = AboutComponent::numRows;

    using Grid = std::array<std::array<int, numRows>, numSteps>;

    // Grids indexed [step][row]: input holds 1 where a note sounds, output 0 for silence and 1 or
    // 2 for its two colours.
    struct Pattern
    {
        Grid input {};
        Grid output {};
    };

    /** The pattern as documented: nine blocks of three twelve-step notes on rows 2, 4 and 6, each
        cell of the output gated by one draw and coloured by a second one when the gate is open.
    */
    Pattern replayPattern (juce::Random& random)
    {
        Pattern pattern;

        // Blocks start 21 steps apart, so each twelve-step note is followed by nine silent steps;
        // the last block ends at step 227.
        for (auto blockStart : { 48, 69, 90, 111, 132, 153, 174, 195, 216 })
        {
            // Steps in the outer loop and rows inside, so draws go step by step with rows 2, 4 and
            // 6 in turn; the panel must draw in this same order for the replay to match.
            for (auto step = blockStart; step < blockStart + 12; ++step)
            {
                for (auto row : { 2, 4, 6 })
                {
                    pattern.input[(size_t) step][(size_t) row] = 1;

                    // One nextBool opens the gate and, only when it is open, a second picks colour
                    // 1 or 2, so a closed cell uses one draw and an open cell two.
                    auto candidate = 0;

                    if (random.nextBool())
                        candidate = random.nextBool() ? 1 : 2;

                    // blockStart is at least 48, so step - 1 never underflows. An open cell
                    // continues a sounding previous cell's colour: previous 2 with candidate 1
                    // gives 2, previous 0 with candidate 1 gives 1.
                    const auto previous = pattern.output[(size_t) step - 1][(size_t) row];
                    pattern.output[(size_t) step][(size_t) row] = candidate == 0 ? 0 : (previous != 0 ? previous : candidate);
                }
            }
        }

        return pattern;
    }

    // Reads every cell the panel reports into the same layout as replayPattern, so the two compare
    // with operator==.
    Pattern patternOf (const AboutComponent& panel)
    {
        Pattern pattern;

        for (auto step = 0; step < numSteps; ++step)
        {
            for (auto row = 0; row < numRows; ++row)
            {
                pattern.input[(size_t) step][(size_t) row] = panel.getInputNote (step, row);
                pattern.output[(size_t) step][(size_t) row] = panel.getOutputNote (step, row);
            }
        }

        return pattern;
    }

    bool operator== (const Pattern& a, const Pattern& b)   { return a.input == b.input && a.output == b.output; }

    /** A processor and its About panel at the editor's size, with a reproducible random source. */
    struct AboutFixture
    {
        // The seed is set right after the panel is built and before any page change, so the first
        // pattern made by setPage uses draws from this seed.
        explicit AboutFixture (juce::int64 seed = 1234, int width = 440, int height = 320)
        {
            panel.setSize (width, height);
            panel.setVisible (true);
            panel.getRandom().setSeed (seed);
        }

        // Calls timerCallback directly until the counter equals frame; the counter returns to 0
        // after 1919, so a frame it never reaches would loop forever.
        void advanceTo (int frame)
        {
            while (panel.getFrameCounter() != frame)
                panel.timerCallback();
        }

        VelmarinAudioProcessor processor;
        AboutComponent panel { processor };
    };

    // Colour of output notes with value 2; value 1 is drawn plain green.
    const juce::Colour dimmedGreen (0xff005b00);

    /** What the animation shows at a pixel, from the panel's own frame and patterns. The glow
        over the box is not covered here.
    */
    juce::Colour expectedAnimationPixel (const AboutComponent& panel, int x, int y)
    {
        // Fixed coordinates, whatever the panel size: the box at x 201 to 230 is tested first, so
        // it covers the end of the output band (x 49 to 208), and the input band runs from x 231
        // to 390.
        const auto box = juce::Rectangle<int> (201, 112, 30, 50);
        const auto track = juce::Rectangle<int> (48, 112, 344, 50);

        if (box.contains (x, y))
            return juce::Colours::darkgrey;

        // Eight frames per step: frame 243 gives first step 30 and sub-step 3, so the bands are
        // shifted left by three pixels.
        const auto firstStep = panel.getFrameCounter() / 8;
        const auto subStep = panel.getFrameCounter() % 8;
        // Rows are 8 pixels tall from y 101; row is only used once stepUnder has checked that y
        // lies inside the rows.
        const auto row = (y - 101) / 8;

        const auto stepUnder = [&] (int bandLeft) -> std::optional<int>
        {
            if (x < bandLeft || x >= bandLeft + 160 || y < 101 || y >= 101 + 8 * numRows)
                return std::nullopt;

            // Example: band at 49, x 52, sub-step 3 gives (52 - 49 + 3) / 8 = 0, the first step,
            // while x 54 gives 8 / 8 = 1, the next one.
            const auto step = firstStep + (x - bandLeft + subStep) / 8;
            return step < numSteps ? std::optional<int> (step) : std::nullopt;
        };

        // A silent output cell falls through to the input band test, which can't match because the
        // bands don't overlap, and so ends as track or background.
        if (const auto step = stepUnder (49))
        {
            const auto note = panel.getOutputNote (*step, row);

            if (note == 1)
                return juce::Colours::green;

            if (note >= 2)
                return dimmedGreen;
        }

        // The input band reads 21 steps ahead of the output band, wrapping round numSteps: at
        // frame 243, first step 30 reads input step 51.
        if (const auto step = stepUnder (231))
            if (panel.getInputNote ((*step + 21) % numSteps, row) > 0)
                return juce::Colours::blue;

        return track.contains (x, y) ? juce::Colours::lightgrey : juce::Colours::black;
    }

    ::testing::AssertionResult animationMatches (const AboutComponent& panel, const juce::Image& image)
    {
        // The glow area's colour depends on a random opacity, so it is skipped while the flash
        // counter is positive; only rows y 41 to 186 are compared.
        const auto glow = juce::Rectangle<int> (206, 112, 20, 50);

        for (auto y = 41; y < 187; ++y)
        {
            for (auto x = 0; x < image.getWidth(); ++x)
            {
                if (panel.getFlashCounter() > 0 && glow.contains (x, y))
                    continue;

                const auto expected = expectedAnimationPixel (panel, x, y);

                if (image.getPixelAt (x, y) != expected)
                    return ::testing::AssertionFailure() << "at " << x << ", " << y << ": "
                                                         << image.getPixelAt (x, y).toDisplayString (true)
                                                         << " instead of " << expected.toDisplayString (true);
            }
        }

        return ::testing::AssertionSuccess();
    }

    /** The box's centre under a glow of the given opacity: yellow over dark grey. */
    juce::Colour glowCentre (float opacity)
    {
        // An opacity of 0 gives plain dark grey and 1 gives plain yellow.
        return juce::Colours::darkgrey.interpolatedWith (juce::Colours::yellow, opacity);
    }

    juce::Component* childAt (AboutComponent& panel, int index)
    {
        // Children are indexed in the order the panel adds them, which the layout and panel tests
        // rely on.
        return panel.getChildComponent (index);
    }
}

//==============================================================================
TEST (AboutPattern, InputIsNineBlocksOfThreeSustainedNotes)
{
    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);

    for (auto step = 0; step < numSteps; ++step)
    {
        // Blocks start every 21 steps from 48 and last 12: step 69 gives 21 % 21 = 0, inside,
        // while step 60 gives 12, outside.
        const auto inBlock = step >= 48 && step < 228 && (step - 48) % 21 < 12;

        for (auto row = 0; row < numRows; ++row)
        {
            const auto noteRow = row == 2 || row == 4 || row == 6;
            ASSERT_EQ (fixture.panel.getInputNote (step, row), inBlock && noteRow ? 1 : 0) << "step " << step << ", row " << row;
        }
    }
}

TEST (AboutPattern, OutputIsTheInputChoppedWithEachFragmentKeepingItsColour)
{
    for (auto seed : { 1, 42, 987654321 })
    {
        SCOPED_TRACE (seed);
        AboutFixture fixture (seed);
        fixture.processor.setPage (aboutPage);
        const auto& panel = fixture.panel;

        auto notes = 0;
        auto gaps = 0;

        for (auto row = 0; row < numRows; ++row)
        {
            for (auto step = 1; step < numSteps; ++step)
            {
                const auto note = panel.getOutputNote (step, row);
                const auto previous = panel.getOutputNote (step - 1, row);

                // Output may only sound where input does, with values from 0 to 2.
                ASSERT_TRUE (note == 0 || panel.getInputNote (step, row) == 1) << "an output note without input at " << step;
                ASSERT_TRUE (note >= 0 && note <= 2);

                // Adjacent sounding cells in a row form one fragment and must share a colour.
                if (note != 0 && previous != 0)
                    ASSERT_EQ (note, previous) << "a fragment changed colour at step " << step << ", row " << row;

                notes += note != 0 ? 1 : 0;
                // Counts cells where the input has a note but the gate stayed closed.
                gaps += (note == 0 && panel.getInputNote (step, row) == 1) ? 1 : 0;
            }
        }

        // 324 gated cells with one chance in two each: both outcomes show up.
        EXPECT_GT (notes, 100);
        EXPECT_GT (gaps, 100);
    }
}

TEST (AboutPattern, ConsumesExactlyTheDocumentedDrawsInOrder)
{
    for (auto seed : { 1, 42, 987654321 })
    {
        SCOPED_TRACE (seed);
        AboutFixture fixture (seed);
        juce::Random reference (seed);

        fixture.processor.setPage (aboutPage);

        // The pattern is built on entering the page, so this comparison must follow setPage.
        EXPECT_TRUE (patternOf (fixture.panel) == replayPattern (reference));
        // After the pattern, one further draw from each generator must agree; a panel drawing more
        // or fewer times would leave them at different points in the sequence.
        EXPECT_EQ (fixture.panel.getRandom().nextInt(), reference.nextInt()) << "the pattern used a different number of draws";
    }
}

//==============================================================================
TEST (AboutAnimation, RunsOnlyWhileTheAboutPageIsShown)
{
    enum class Action { enterPage, notifyPageAgain, tick, leavePage, enterOtherPage };

    struct Step
    {
        const char* name;
        Action action;
        int ticks;
        bool running;
        int frame;
        bool newPattern;
    };

    // Each step runs its action, then its ticks, then checks timer, frame and pattern. Entering a
    // page already shown keeps frame and pattern, leaving resets the frame but keeps the pattern,
    // and the tick after frame 1919 returns to 0 with a fresh pattern.
    const Step steps[] = {
        { "constructed", Action::tick, 0, false, 0, false },
        { "entering", Action::enterPage, 0, true, 0, true },
        { "running", Action::tick, 100, true, 100, false },
        { "entering again", Action::notifyPageAgain, 0, true, 100, false },
        { "leaving", Action::leavePage, 0, false, 0, false },
        { "another page", Action::enterOtherPage, 0, false, 0, false },
        { "re-entering", Action::enterPage, 0, true, 0, true },
        { "last frame", Action::tick, 1919, true, 1919, false },
        { "cycle complete", Action::tick, 1, true, 0, true },
        { "second cycle", Action::tick, 5, true, 5, false },
    };

    AboutFixture fixture (77);
    juce::Random reference (77);
    // The grids as constructed, before any page is shown; they must stay unchanged until the page
    // is entered.
    auto expectedPattern = patternOf (fixture.panel);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        switch (step.action)
        {
            case Action::enterPage:         fixture.processor.setPage (aboutPage); break;
            // Notifies listeners of pageIndex while it still holds the About page, without
            // changing the value.
            case Action::notifyPageAgain:   fixture.processor.uiState.sendPropertyChangeMessage (ids::pageIndex()); break;
            case Action::leavePage:         fixture.processor.setPage (0); break;
            case Action::enterOtherPage:    fixture.processor.setPage (1); break;
            case Action::tick:              break;
        }

        for (auto i = 0; i < step.ticks; ++i)
            fixture.panel.timerCallback();

        // reference draws patterns in the same order as the panel, so each new pattern replays the
        // next one from the shared seed.
        if (step.newPattern)
            expectedPattern = replayPattern (reference);

        EXPECT_EQ (fixture.panel.isTimerRunning(), step.running);
        EXPECT_EQ (fixture.panel.getFrameCounter(), step.frame);
        EXPECT_TRUE (patternOf (fixture.panel) == expectedPattern);

        // 16 ms between frames.
        if (step.running)
            EXPECT_EQ (fixture.panel.getTimerInterval(), 16);
    }
}

TEST (AboutAnimation, LeavingThePageClearsTheGlow)
{
    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);
    // Frame 243 lies in the span 216 to 311 where input notes touch the box, so painting there
    // leaves the flash counter at 3.
    fixture.advanceTo (243);
    renderComponent (fixture.panel);
    ASSERT_EQ (fixture.panel.getFlashCounter(), 3);

    // Leaving the page must clear the glow and the frame at once, not only stop the timer.
    fixture.processor.setPage (0);

    EXPECT_EQ (fixture.panel.getFlashCounter(), 0);
    EXPECT_EQ (fixture.panel.getFrameCounter(), 0);
}

TEST (AboutAnimation, EveryFrameRepaintsTheWholePanel)
{
    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);
    auto* repaints = countRepaints (fixture.panel);

    for (auto i = 0; i < 5; ++i)
        fixture.panel.timerCallback();

    // Five ticks, five repaints of the whole panel.
    EXPECT_EQ (repaints->wholeRepaints, 5);
}

//==============================================================================
TEST (AboutPainting, FramesShowTrackBoxAndNotesWhereTheyBelong)
{
    // 243 and 501 scroll by a part of a step; from 1760 on the bands end at step 239.
    for (auto seed : { 1, 42 })
    {
        AboutFixture fixture (seed);
        fixture.processor.setPage (aboutPage);

        for (auto frame : { 0, 243, 501, 1760, 1765, 1919 })
        {
            SCOPED_TRACE ("seed " + juce::String (seed) + ", frame " + juce::String (frame));
            fixture.advanceTo (frame);

            const auto image = renderComponent (fixture.panel);
            EXPECT_TRUE (animationMatches (fixture.panel, image));
        }
    }
}

TEST (AboutPainting, InputNotesScrollIntoTheBox)
{
    // Probes are ordered by frame, so advanceTo only moves forward.
    struct Probe { int frame; int x; int y; juce::Colour colour; };

    // At frame 243 the input band starts at step 51 (a block runs to 59, the next starts at 69)
    // and is shifted left by three pixels.
    const Probe probes[] = {
        { 0, 48, 117, juce::Colours::lightgrey },
        { 0, 231, 117, juce::Colours::lightgrey },
        { 0, 390, 149, juce::Colours::lightgrey },
        { 0, 216, 137, juce::Colours::darkgrey },
        { 243, 231, 117, juce::Colours::blue },
        { 243, 235, 133, juce::Colours::blue },
        { 243, 299, 149, juce::Colours::blue },
        { 243, 300, 149, juce::Colours::lightgrey },
        { 243, 371, 117, juce::Colours::lightgrey },
        { 243, 372, 117, juce::Colours::blue },
        { 243, 390, 133, juce::Colours::blue },
        { 243, 391, 133, juce::Colours::lightgrey },
        { 243, 392, 133, juce::Colours::black },
        { 243, 240, 125, juce::Colours::lightgrey },
        { 243, 240, 110, juce::Colours::black },
        { 243, 240, 112, juce::Colours::lightgrey },
        { 243, 240, 161, juce::Colours::lightgrey },
        { 243, 240, 162, juce::Colours::black },
        { 243, 205, 137, juce::Colours::darkgrey },
        { 243, 226, 137, juce::Colours::darkgrey },
        { 243, 230, 113, juce::Colours::darkgrey },
        { 243, 201, 161, juce::Colours::darkgrey },
    };

    // Traced at frame 243: x 299 gives (299 - 231 + 3) / 8 = 8, step 38, input step 59, the last
    // of the first block, so blue; x 300 reaches step 60, so light grey. x 372 gives 144 / 8 = 18,
    // step 48, input step 69, the start of the next block.
    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);

    for (const auto& probe : probes)
    {
        SCOPED_TRACE ("frame " + juce::String (probe.frame) + " at " + juce::String (probe.x) + ", " + juce::String (probe.y));
        fixture.advanceTo (probe.frame);
        EXPECT_EQ (renderComponent (fixture.panel).getPixelAt (probe.x, probe.y), probe.colour);
    }
}

TEST (AboutPainting, BoxGlowsForThreeFramesAfterTheLastInputNoteWithRandomOpacity)
{
    // Input notes of the first block touch the box in frames 216 to 311, those of the second block
    // from frame 384 on.
    struct Frame { int frame; int flashCounter; };

    // 311 is the last frame of contact, so frames 312, 313 and 314 count down through 2, 1 and 0.
    const Frame frames[] = {
        { 215, 0 }, { 216, 3 }, { 217, 3 }, { 311, 3 }, { 312, 2 }, { 313, 1 }, { 314, 0 }, { 383, 0 }, { 384, 3 },
    };

    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);
    renderComponent (fixture.panel);

    for (const auto& f : frames)
    {
        SCOPED_TRACE (f.frame);

        // Painted once per frame, as on screen; the probe replays the draws of the last painting.
        auto probe = fixture.panel.getRandom();
        juce::Image image;

        while (fixture.panel.getFrameCounter() != f.frame)
        {
            fixture.panel.timerCallback();
            // Copies the generator's state after the tick but before painting, so replaying from
            // it reproduces the opacity the painting draws.
            probe = fixture.panel.getRandom();
            image = renderComponent (fixture.panel);
        }

        EXPECT_EQ (fixture.panel.getFlashCounter(), f.flashCounter);

        if (f.flashCounter > 0)
        {
            const auto opacity = probe.nextFloat();
            // Pixel 216, 137 lies inside the glow area; a colour distance of up to 6 from the
            // exact blend is accepted.
            EXPECT_LE (colourDistance (image.getPixelAt (216, 137), glowCentre (opacity)), 6) << "opacity " << opacity;
        }
        else
        {
            EXPECT_EQ (image.getPixelAt (216, 137), juce::Colours::darkgrey);
        }

        // Equal next draws prove painting drew exactly once while glowing, the probe's nextFloat,
        // and not at all otherwise.
        EXPECT_EQ (fixture.panel.getRandom().nextInt(), probe.nextInt()) << "one draw per glowing frame, none otherwise";
    }
}

//==============================================================================
TEST (AboutLayout, RowsFollowThePanelSize)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        int width;
        int height;
        // In the order the panel adds its children.
        std::array<R, 6> bounds;
    };

    // At 130 wide the version label keeps x 20 and shrinks to 90, leaving the version field 0 wide
    // at x 110; at 60 high, rows that don't fit collapse to height 0 at y 60.
    const Case cases[] = {
        { 440, 320, { R (20, 14, 100, 26), R (20, 277, 400, 26), R (120, 14, 280, 26), R (170, 235, 100, 26), R (20, 187, 400, 16), R (20, 203, 400, 16) } },
        { 130, 320, { R (20, 14, 90, 26), R (20, 277, 90, 26), R (110, 14, 0, 26), R (170, 235, 0, 26), R (20, 187, 90, 16), R (20, 203, 90, 16) } },
        { 30, 320, { R (20, 14, 0, 26), R (20, 277, 0, 26), R (20, 14, 0, 26), R (170, 235, 0, 26), R (20, 187, 0, 16), R (20, 203, 0, 16) } },
        { 440, 60, { R (20, 14, 100, 26), R (20, 60, 400, 0), R (120, 14, 280, 26), R (170, 60, 100, 0), R (20, 60, 400, 0), R (20, 60, 400, 0) } },
    };

    const char* names[] = { "version label", "footer", "version field", "close button", "upper info", "lower info" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        AboutFixture fixture (1, c.width, c.height);
        ASSERT_EQ (fixture.panel.getNumChildComponents(), 6);

        for (auto i = 0; i < 6; ++i)
            EXPECT_EQ (childAt (fixture.panel, i)->getBounds(), c.bounds[(size_t) i]) << names[i];

        // Painting at fixed coordinates copes with any size.
        const auto image = renderComponent (fixture.panel);
        EXPECT_EQ (image.getWidth(), c.width);
    }
}

TEST (AboutPanel, ChildrenComeInDisplayOrderWithTheVersionReadOnly)
{
    AboutFixture fixture;
    auto& panel = fixture.panel;

    EXPECT_NE (dynamic_cast<juce::Label*> (childAt (panel, 0)), nullptr);
    EXPECT_NE (dynamic_cast<juce::Label*> (childAt (panel, 1)), nullptr);
    EXPECT_NE (dynamic_cast<juce::Label*> (childAt (panel, 4)), nullptr);
    EXPECT_NE (dynamic_cast<juce::Label*> (childAt (panel, 5)), nullptr);
    EXPECT_NE (dynamic_cast<juce::TextButton*> (childAt (panel, 3)), nullptr);

    auto* versionField = dynamic_cast<juce::TextEditor*> (childAt (panel, 2));
    ASSERT_NE (versionField, nullptr);
    // The field shows 1.0 but is disabled, so it can't be edited.
    EXPECT_EQ (versionField->getText(), "1.0");
    EXPECT_FALSE (versionField->isEnabled());

    for (auto i = 0; i < panel.getNumChildComponents(); ++i)
        EXPECT_TRUE (childAt (panel, i)->isVisible());
}

TEST (AboutPanel, CloseButtonReturnsToTheMainPage)
{
    AboutFixture fixture;
    fixture.processor.setPage (aboutPage);

    juce::TextButton otherButton;
    // A click from any other button leaves the page unchanged.
    fixture.panel.buttonClicked (&otherButton);
    EXPECT_EQ ((int) fixture.processor.getPageValue().getValue(), aboutPage);

    auto* closeButton = dynamic_cast<juce::TextButton*> (childAt (fixture.panel, 3));
    ASSERT_NE (closeButton, nullptr);

    // A click is delivered through the message loop.
    closeButton->triggerClick();

    // Runs the message loop in 10 ms slices, at most 500 times, until the delivered click changes
    // the page.
    for (auto attempt = 0; attempt < 500 && (int) fixture.processor.getPageValue().getValue() == aboutPage; ++attempt)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ ((int) fixture.processor.getPageValue().getValue(), 0);
    // Leaving through the button also stops the animation.
    EXPECT_FALSE (fixture.panel.isTimerRunning());
}

} // namespace velmarin::test
