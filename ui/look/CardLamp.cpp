/*
 * Draws the lamp from the parameter's value at the moment of painting, so this code holds no lit
 * flag that could drift from the parameter.
 */
#include "ui/look/CardLamp.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Theme.h"

CardLamp::CardLamp (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& title)
    : ReleaseToggle (tree, paramId)
{
    setTooltip (title + " on / off");
}

CardLamp::~CardLamp() = default;

juce::Rectangle<float> CardLamp::lampSquare (int width, int height)
{
    // The smallest of the three wins, so a 10 x 30 component gets a 10 px lamp at (0, 10).
    const float d = (float) std::min ({ 14, width, height });
    return { ((float) width - d) / 2.0f, ((float) height - d) / 2.0f, d, d };
}

void CardLamp::paint (juce::Graphics& g)
{
    const auto s = lampSquare (getWidth(), getHeight());
    const float d = s.getWidth();

    if (pelto::controls::isOn (param))
    {
        juce::Path lamp;
        lamp.addEllipse (s);
        // The glow goes down first, so the fill covers its middle and only the part outside the
        // circle shows.
        juce::DropShadow (Theme::signature.mid.withAlpha ((juce::uint8) 178), 8, {}).drawForPath (g, lamp);
        g.setGradientFill (juce::ColourGradient (Theme::signature.light, s.getX() + 0.5f * d, s.getY() + 0.4f * d,
                                                 Theme::signature.mid, s.getX() + 1.05f * d, s.getY() + 0.4f * d, true));
        g.fillEllipse (s);
        return;
    }

    g.setColour (juce::Colour (0xFF040507u));
    g.fillEllipse (s);
    g.setColour (juce::Colour (hover ? 0xFF949DABu : 0xFF5F6670u));
    // Insetting by half the 1 px line keeps the ring inside the square.
    g.drawEllipse ({ s.getX() + 0.5f, s.getY() + 0.5f, std::max (d - 1.0f, 0.0f), std::max (d - 1.0f, 0.0f) }, 1.0f);
}
