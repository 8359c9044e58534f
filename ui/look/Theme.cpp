#include "ui/look/Theme.h"

#include <cmath>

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

void Theme::glassPanel (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius, float shadowStrength)
{
    juce::Path shape;
    shape.addRoundedRectangle (bounds, cornerRadius);

    const float strength = juce::jlimit (0.0f, 1.0f, 0.45f * shadowStrength);
    const auto shadowAlpha = (juce::uint8) juce::roundToInt (strength * 255.0f);
    juce::DropShadow (juce::Colours::black.withAlpha (shadowAlpha), 28, { 0, 10 }).drawForPath (g, shape);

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
