/*
 * Draws the fader and leaves the value and the dragging to juce::Slider: paint turns the value
 * into an x position, and paintAt draws the track, then the thumb's shadow, then the thumb.
 */
#include "ui/look/Crossfader.h"

#include <cmath>

#include "ui/look/Theme.h"

Crossfader::Crossfader()
    : juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox)
{
}

Crossfader::~Crossfader() = default;

juce::Rectangle<float> Crossfader::thumbAt (float valueX, int height)
{
    // The thumb is centred on the value: x = 100 in a fader 30 high gives (85, 6), 30 x 18.
    return { valueX - 15.0f, (float) height / 2.0f - 9.0f, 30.0f, 18.0f };
}

void Crossfader::paint (juce::Graphics& g)
{
    paintAt (g, getPositionOfValue (getValue()), isMouseOverOrDragging());
}

void Crossfader::paintAt (juce::Graphics& g, float valueX, bool hot)
{
    const float w = (float) getWidth();
    const int h = getHeight();

    juce::ColourGradient track (Theme::accent, 1.0f, 0.0f, Theme::layerB, w - 1.0f, 0.0f, false);
    // A faint white stop halfway keeps the two layer colours from blending directly.
    track.addColour (0.5, juce::Colours::white.withAlpha ((juce::uint8) 31));
    g.setGradientFill (track);
    g.fillRoundedRectangle (1.0f, (float) (h - 6) / 2.0f, w - 2.0f, 6.0f, 3.0f);

    const auto thumb = thumbAt (valueX, h);
    juce::Path shape;
    shape.addRoundedRectangle (thumb, 6.0f);
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x99), 8, { 0, 3 }).drawForPath (g, shape);

    auto top = Theme::ink1, bottom = Theme::ink2;
    if (hot)
    {
        top = top.brighter (0.06f);
        bottom = bottom.brighter (0.06f);
    }
    g.setGradientFill (juce::ColourGradient (top, 0.0f, thumb.getY(), bottom, 0.0f, thumb.getBottom(), false));
    g.fillPath (shape);

    g.setColour (juce::Colours::white);
    // Flooring keeps the highlight on a whole pixel row; at height 25 the thumb starts at 3.5 and
    // the line at 4.
    g.fillRect (juce::Rectangle<float> (thumb.getX() + 5.0f, std::floor (thumb.getY()) + 1.0f, 20.0f, 1.0f));
}
