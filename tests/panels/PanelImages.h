#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace velmarin::test
{

/** The component as it paints itself, children included, one image pixel per component pixel. */
inline juce::Image renderComponent (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The component painted over an opaque background, so that its translucency shows in the pixels. */
inline juce::Image renderOver (juce::Component& component, juce::Colour background)
{
    juce::Image image (juce::Image::RGB, component.getWidth(), component.getHeight(), false);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

/** The smallest rectangle holding every pixel that differs from background, if any does. */
inline std::optional<juce::Rectangle<int>> inkBounds (const juce::Image& image, juce::Colour background)
{
    std::optional<juce::Rectangle<int>> bounds;

    for (auto y = 0; y < image.getHeight(); ++y)
    {
        for (auto x = 0; x < image.getWidth(); ++x)
        {
            if (image.getPixelAt (x, y) == background)
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            bounds = bounds.has_value() ? bounds->getUnion (pixel) : pixel;
        }
    }

    return bounds;
}

/** Channel-wise distance between two colours, alpha included. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()),
                       std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()),
                       std::abs (a.getAlpha() - b.getAlpha()));
}

/** Succeeds when both images have the same size and pixels; names the first differing pixel. */
inline ::testing::AssertionResult imagesMatch (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    for (auto y = 0; y < a.getHeight(); ++y)
        for (auto x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return ::testing::AssertionFailure() << "pixels differ at " << x << ", " << y;

    return ::testing::AssertionSuccess();
}

/** Counts the repaints asked of the component it is installed on, without painting anything. */
struct RepaintCounter final : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override                           { ++wholeRepaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override  { ++partialRepaints; return false; }
    void releaseResources() override {}

    int wholeRepaints = 0;
    int partialRepaints = 0;
};

/** Installs a RepaintCounter on the component, which owns it; the pointer lives as long as the component. */
inline RepaintCounter* countRepaints (juce::Component& component)
{
    auto counter = std::make_unique<RepaintCounter>();
    auto* counts = counter.get();
    component.setCachedComponentImage (counter.release());

    // Installing the counter repaints once; only what comes after counts.
    counts->wholeRepaints = 0;
    counts->partialRepaints = 0;
    return counts;
}

/** Writes the image as <name>.png to the folder in VELMARIN_TEST_ARTEFACTS; false when unset. */
inline bool writeArtefact (const juce::Image& image, const juce::String& name)
{
    const auto folderPath = juce::SystemStats::getEnvironmentVariable ("VELMARIN_TEST_ARTEFACTS", {});

    if (folderPath.isEmpty())
        return false;

    const juce::File folder (folderPath);

    if (! folder.createDirectory())
        return false;

    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

} // namespace velmarin::test
