/*
 * Checks what the editor paints itself, without its children: a two-pixel black header line across
 * the window, a black divider between the columns in both mode, and header text on the About page.
 * paintOnly renders the editor's paint into a transparent image. blackExactlyIn compares each
 * pixel's blackness with the expected rectangles, and textBounds gathers the pixels that are
 * neither background nor black.
 */
#include "tests/editor/EditorFixture.h"

namespace velmarin::test
{

namespace
{
    /** What the editor's own paint draws, without its children. */
    juce::Image paintOnly (VelmarinAudioProcessorEditor& editor)
    {
        // Cleared to transparent, and paint is called directly, so child components are never
        // drawn.
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** Succeeds when the opaque black pixels are exactly those of the rectangles. */
    ::testing::AssertionResult blackExactlyIn (const juce::Image& image, const juce::RectangleList<int>& expected)
    {
        for (auto y = 0; y < image.getHeight(); ++y)
        {
            for (auto x = 0; x < image.getWidth(); ++x)
            {
                const auto isBlack = image.getPixelAt (x, y) == juce::Colours::black;

                // Scans top to bottom and left to right, and reports only the first mismatching
                // pixel.
                if (isBlack != expected.containsPoint ({ x, y }))
                    return ::testing::AssertionFailure() << (isBlack ? "unexpected black at " : "no black at ") << x << ", " << y;
            }
        }

        return ::testing::AssertionSuccess();
    }

    /** The bounds of the pixels that are neither the background nor black: the header text. */
    std::optional<juce::Rectangle<int>> textBounds (const juce::Image& image, juce::Colour background)
    {
        std::optional<juce::Rectangle<int>> bounds;

        for (auto y = 0; y < image.getHeight(); ++y)
        {
            for (auto x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);

                if (pixel == background || pixel == juce::Colours::black)
                    continue;

                const juce::Rectangle<int> point (x, y, 1, 1);
                // The first pixel starts the bounds, and each later one grows them by union.
                bounds = bounds.has_value() ? bounds->getUnion (point) : point;
            }
        }

        return bounds;
    }
}

struct PaintingCase
{
    const char* name;
    const char* synthPlugin;
    int mode;
    int page;
    std::vector<juce::Rectangle<int>> black;
    bool headerText;
};

class EditorPainting : public ::testing::TestWithParam<PaintingCase> {};

TEST_P (EditorPainting, DrawsTheHeaderLineTheDividerAndTheAboutText)
{
    const auto& param = GetParam();
    EditorFixture fixture;

    if (param.synthPlugin != nullptr)
        fixture.loadSynth (param.synthPlugin);

    fixture.processor->setViewMode (param.mode);
    auto& editor = fixture.openEditor();
    fixture.processor->setPage (param.page);

    const auto image = paintOnly (editor);
    const auto background = editor.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    juce::RectangleList<int> black;

    for (const auto& area : param.black)
        black.add (area);

    // Pixel 5, 5 lies above the header line, so it shows whether paint fills the background.
    EXPECT_EQ (image.getPixelAt (5, 5), background);
    EXPECT_TRUE (blackExactlyIn (image, black));

    const auto text = textBounds (image, background);
    ASSERT_EQ (text.has_value(), param.headerText);

    if (param.headerText)
        EXPECT_TRUE (juce::Rectangle<int> (10, 0, 420, 60).contains (*text)) << text->toString();
}

// Worked: in both mode with two empty 480 columns, the divider is at x 480, two wide, from y 80
// for 340 pixels, ending at 420 of 450. On the 440-wide About page it is at 220, half of 440, for
// 260 pixels. A column holding an editor removes the divider.
INSTANTIATE_TEST_SUITE_P (Rows, EditorPainting, ::testing::Values (
    PaintingCase { "bothColumnsEmpty", nullptr, 2, 0, { { 0, 50, 960, 2 }, { 480, 80, 2, 340 } }, false },
    PaintingCase { "oneColumnWithAnEditor", "SmallEditorSynth", 2, 0, { { 0, 50, 960, 2 } }, false },
    PaintingCase { "midiColumnOnly", nullptr, 0, 0, { { 0, 50, 480, 2 } }, false },
    PaintingCase { "synthColumnOnly", nullptr, 1, 0, { { 0, 50, 480, 2 } }, false },
    PaintingCase { "aboutPage", nullptr, 0, 3, { { 0, 50, 440, 2 } }, true },
    // The About page has no columns, yet the divider follows the view mode alone.
    PaintingCase { "aboutPageInBothMode", nullptr, 2, 3, { { 0, 50, 440, 2 }, { 220, 80, 2, 260 } }, true }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace velmarin::test
