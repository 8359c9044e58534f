#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

// Helpers for view tests that paint into an image and look at its pixels.
namespace lookprobe
{
// An opaque image filled with one colour, so every pixel read is a composited, opaque colour.
inline juce::Image canvas (int w, int h, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.fillAll (background);
    return image;
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

inline std::string hex (juce::Colour c)
{
    return c.toDisplayString (true).toStdString();
}

// Pixel at a float position (the pixel that contains it).
inline juce::Colour at (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt ((int) std::floor (p.x), (int) std::floor (p.y));
}

inline int brightness (juce::Colour c)
{
    return (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue();
}

// The brightest pixel (by channel sum) inside a region.
inline juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = image.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (brightness (image.getPixelAt (x, y)) > brightness (best))
                best = image.getPixelAt (x, y);
    return best;
}

// How many pixels of a region satisfy a predicate.
inline int count (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (juce::Colour)>& pred)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += pred (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// The smallest rectangle holding every pixel that differs from the background by more than `threshold`.
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Colour background, int threshold = 24,
                                       juce::Rectangle<int> area = {})
{
    if (area.isEmpty())
        area = image.getBounds();
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), background) > threshold)
            {
                x0 = std::min (x0, x); y0 = std::min (y0, y);
                x1 = std::max (x1, x); y1 = std::max (y1, y);
            }
    return x0 > x1 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}
// The smallest rectangle holding every pixel of a region that satisfies a predicate.
inline juce::Rectangle<int> boundsWhere (const juce::Image& image, juce::Rectangle<int> area,
                                         const std::function<bool (juce::Colour)>& pred)
{
    area = area.getIntersection (image.getBounds());
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (pred (image.getPixelAt (x, y)))
            {
                x0 = std::min (x0, x); y0 = std::min (y0, y);
                x1 = std::max (x1, x); y1 = std::max (y1, y);
            }
    return x0 > x1 ? juce::Rectangle<int>() : juce::Rectangle<int> (x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// A neutral (grey) pixel at least this bright: text ink, as opposed to a hue.
inline std::function<bool (juce::Colour)> greyInk (int minimumChannel)
{
    return [minimumChannel] (juce::Colour c)
    {
        return std::abs ((int) c.getRed() - (int) c.getBlue()) < 40 && brightness (c) >= 3 * minimumChannel;
    };
}
} // namespace lookprobe

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance) \
    EXPECT_LE (lookprobe::channelDistance ((actual), (expected)), (tolerance)) \
        << "got " << lookprobe::hex (actual) << ", expected " << lookprobe::hex (expected)
