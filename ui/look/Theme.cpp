#include "ui/look/Theme.h"

#include <cmath>
#include <vector>

void Theme::glowPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness, float glow)
{
    struct Layer
    {
        float spread;
        int alpha;
    };
    // Widest and faintest first; the last pass is the line itself in its own alpha.
    const Layer layers[] = { { glow, 33 }, { glow * 2.0f / 3.0f, 22 }, { glow / 3.0f, 11 } };

    for (const auto& layer : layers)
    {
        g.setColour (colour.withAlpha ((juce::uint8) layer.alpha));
        g.strokePath (path, juce::PathStrokeType (thickness + 2.0f * layer.spread, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

namespace
{
// The shadow that juce::DropShadow casts (its mask blurred by 2 x radius passes of a three-pixel box), made
// at a quarter of the size. JUCE's blur costs a third of a second for a panel as big as the window; its
// spread is a Gaussian of variance 4/3 x radius pixels squared, which at a quarter of the size takes a
// sixteenth of the passes over a sixteenth of the pixels, and the smooth result scales back up unchanged to
// the eye.
void drawSoftShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius, juce::Point<int> offset)
{
    constexpr int factor = 4;
    const auto area = (shape.getBounds().getSmallestIntegerContainer() + offset)
                          .expanded (radius + 1)
                          .getIntersection (g.getClipBounds().expanded (radius + 1));
    if (area.getWidth() <= 2 || area.getHeight() <= 2)
        return;

    const int w = area.getWidth() / factor + 2, h = area.getHeight() / factor + 2;
    juce::Image mask (juce::Image::SingleChannel, w, h, true);
    {
        juce::Graphics mg (mask);
        mg.setColour (juce::Colours::white);
        mg.fillPath (shape, juce::AffineTransform::translation ((float) (offset.x - area.getX()), (float) (offset.y - area.getY()))
                                .scaled (1.0f / (float) factor));
    }

    std::vector<float> values ((size_t) (w * h));
    {
        const juce::Image::BitmapData data (mask, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                values[(size_t) (y * w + x)] = (float) *data.getPixelPointer (x, y);
    }

    auto boxPass = [&values] (int start, int count, int stride)
    {
        float previous = values[(size_t) start];
        for (int i = 0; i < count; ++i)
        {
            auto& v = values[(size_t) (start + i * stride)];
            const float current = v;
            const float next = i + 1 < count ? values[(size_t) (start + (i + 1) * stride)] : current;
            v = ((i > 0 ? previous : current) + current + next) / 3.0f;
            previous = current;
        }
    };
    const int passes = std::max (1, juce::roundToInt (2.0f * (float) radius / (float) (factor * factor)));
    for (int pass = 0; pass < passes; ++pass)
    {
        for (int y = 0; y < h; ++y)
            boxPass (y * w, w, 1);
        for (int x = 0; x < w; ++x)
            boxPass (x, h, w);
    }

    // Back to full size by bilinear interpolation, drawn untransformed (a transformed image fill of the
    // window's size costs more than the blur).
    juce::Image shadow (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), false);
    {
        const juce::Image::BitmapData data (shadow, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
        {
            const float fy = std::max (0.0f, ((float) y + 0.5f) / (float) factor - 0.5f); // between pixel centres
            const int y0 = std::min ((int) fy, h - 1), y1 = std::min (y0 + 1, h - 1);
            const float ty = fy - (float) y0;
            auto* row = data.getLinePointer (y);
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const float fx = std::max (0.0f, ((float) x + 0.5f) / (float) factor - 0.5f);
                const int x0 = std::min ((int) fx, w - 1), x1 = std::min (x0 + 1, w - 1);
                const float tx = fx - (float) x0;
                const float top = values[(size_t) (y0 * w + x0)] + tx * (values[(size_t) (y0 * w + x1)] - values[(size_t) (y0 * w + x0)]);
                const float bottom = values[(size_t) (y1 * w + x0)] + tx * (values[(size_t) (y1 * w + x1)] - values[(size_t) (y1 * w + x0)]);
                row[x * data.pixelStride] = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (top + ty * (bottom - top)));
            }
        }
    }

    g.setColour (colour);
    g.drawImageAt (shadow, area.getX(), area.getY(), true);
}
} // namespace

void Theme::glassPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, float shadowStrength)
{
    juce::Path shape;
    shape.addRoundedRectangle (bounds, cornerRadius);

    const float strength = juce::jlimit (0.0f, 1.0f, 0.45f * shadowStrength);
    const auto shadowAlpha = (juce::uint8) juce::roundToInt (strength * 255.0f);
    if (shadowAlpha > 0)
        drawSoftShadow (g, shape, juce::Colours::black.withAlpha (shadowAlpha), 28, { 0, 10 });

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xCC14161Bu), bounds.getX(), bounds.getY(),
                                             juce::Colour (0xDB0A0B0Eu), bounds.getX(), bounds.getBottom(), false));
    g.fillPath (shape);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 26), bounds.getX(), bounds.getY(),
                                             juce::Colours::white.withAlpha ((juce::uint8) 0), bounds.getX(), bounds.getY() + 18.0f,
                                             false));
    g.strokePath (shape, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                            std::max (0.0f, bounds.getWidth() - 1.0f), std::max (0.0f, bounds.getHeight() - 1.0f),
                            cornerRadius, 1.0f);
}
