/*
 * Draws the Piano toggle as a pill holding a keyboard icon and its label. Clicks, the hover flag
 * and the repaint after a parameter change come from ReleaseToggle; paint reads the on state from
 * the parameter each time, so the button keeps no copy that could go stale.
 */
#include "ui/look/PianoButton.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"

PianoButton::PianoButton (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId)
    : ReleaseToggle (tree, paramId)
{
    setTooltip ("Piano: on, each key plays its own pitch (C3 = the sound as dialled). Off, every key plays the same drum.");
}

PianoButton::~PianoButton() = default;

float PianoButton::groupLeft (int width, float textWidth)
{
    // The 21 is the 14 px icon plus the 7 px gap. A width of 80 with a 30 px text starts at 40 -
    // 25.5 = 14.5.
    return (float) width / 2.0f - (textWidth + 21.0f) / 2.0f;
}

void PianoButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const bool on = pelto::controls::isOn (param);
    // The pill is at most 28 px high and centred, so a 40 px high button draws it from y = 6.
    const float ph = std::min (h, 28.0f);
    const juce::Rectangle<float> pill (0.0f, (h - ph) / 2.0f, w, ph);
    const pelto::controls::State state { hover, false, true };

    juce::Colour ink;
    if (on)
    {
        pelto::controls::paintRaised (g, pill, state, Theme::signature.mid.withAlpha ((juce::uint8) 178));
        g.setColour (Theme::signature.mid.withAlpha ((juce::uint8) 64));
        g.drawRoundedRectangle (1.5f, pill.getY() + 1.5f, std::max (w - 3.0f, 0.0f), std::max (ph - 3.0f, 0.0f), 6.0f, 1.0f);
        ink = Theme::ink1;
    }
    else
    {
        pelto::controls::paintRaised (g, pill, state, juce::Colours::white.withAlpha ((juce::uint8) 20));
        ink = hover ? Theme::ink1 : Theme::ink2;
    }

    const auto font = Fonts::forRole (pelto::controls::type::button);
    const float x0 = groupLeft (getWidth(), pelto::controls::textWidth (font, "Piano"));
    const float cy = pill.getY() + ph / 2.0f;

    g.setColour (ink);
    // The 0.65 offset is half of the 1.3 px stroke, which puts the outline's outer edge exactly on
    // x0 and makes the icon 14 px wide, as groupLeft assumes.
    g.drawRoundedRectangle (x0 + 0.65f, cy - 5.35f, 12.7f, 10.7f, 2.0f, 1.3f);
    g.fillRect (juce::Rectangle<float> (x0 + 4.4f, cy - 5.0f, 1.2f, 10.0f));
    g.fillRect (juce::Rectangle<float> (x0 + 8.4f, cy - 5.0f, 1.2f, 10.0f));
    g.fillRect (juce::Rectangle<float> (x0 + 3.6f, cy - 5.0f, 2.4f, 5.5f));
    g.fillRect (juce::Rectangle<float> (x0 + 7.8f, cy - 5.0f, 2.4f, 5.5f));

    g.setFont (font);
    g.drawText ("Piano", juce::Rectangle<float> (x0 + 21.0f, pill.getY(), std::max (w - (x0 + 21.0f), 0.0f), ph),
                juce::Justification::centredLeft, false);
}
