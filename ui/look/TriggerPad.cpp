/*
 * Paints a button from back to front: raised face, accent rim, tint and glow, play triangle. A
 * single level made from flash and the mouse state sets the strength of rim, tint and glow, while
 * the triangle keeps its colour.
 */
#include "ui/look/TriggerPad.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"

TriggerPad::TriggerPad (const juce::String& tooltip, juce::Colour accentToUse)
    : juce::Button ({}), accent (accentToUse)
{
    setTooltip (tooltip);
}

TriggerPad::~TriggerPad() = default;

float TriggerPad::level (float flashLevel, bool highlighted, bool down)
{
    // A press is tested first, so it replaces the hover boost and does not add to it. With a flash
    // of 0.5, hovering gives 0.72 and pressing gives 1.1, cut to 1.
    const float boost = down ? 0.6f : (highlighted ? 0.22f : 0.0f);
    return juce::jlimit (0.0f, 1.0f, flashLevel + boost);
}

void TriggerPad::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    using pelto::controls::withAlphaFraction;
    const float w = (float) getWidth(), h = (float) getHeight();
    const float f = level (flash, highlighted, down);

    const auto [top, bottom] = pelto::controls::raisedColours ({ highlighted, down, true });
    const juce::Rectangle<float> face (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f));
    g.setGradientFill (juce::ColourGradient (top, 0.5f, 0.5f, bottom, 0.5f, h - 0.5f, false));
    g.fillRoundedRectangle (face, 8.0f);

    const juce::Rectangle<float> rim (1.0f, 1.0f, std::max (w - 2.0f, 0.0f), std::max (h - 2.0f, 0.0f));
    // The rim stays visible at rest: its alpha fraction runs from 0.45 to 0.95.
    g.setColour (withAlphaFraction (accent, 0.45f + 0.5f * f));
    g.drawRoundedRectangle (rim, 8.0f, 1.0f);

    if (f > 0.01f)
    {
        g.setColour (withAlphaFraction (accent, 0.18f * f));
        g.fillRoundedRectangle (face, 8.0f);

        juce::Path glow;
        glow.addRoundedRectangle (rim, 8.0f);
        Theme::glowPath (g, glow, withAlphaFraction (accent, 0.8f * f), 1.0f, 2.0f);
    }

    juce::Path play;
    play.addTriangle (w / 2.0f - 3.5f, h / 2.0f - 5.5f, w / 2.0f - 3.5f, h / 2.0f + 5.5f, w / 2.0f + 5.0f, h / 2.0f);
    g.setColour (Theme::ink1);
    g.fillPath (play);
}
