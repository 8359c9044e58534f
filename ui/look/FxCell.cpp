/*
 * Supplies the caption drawing and measuring that the compact cells share: a derived cell calls
 * drawCaption while painting and captionWidth when working out its preferred width.
 */
#include "ui/look/FxCell.h"

#include <cmath>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"

namespace koband
{
FxCell::FxCell() = default;
FxCell::~FxCell() = default;

void FxCell::offChanged() {}

juce::Colour FxCell::captionColour (bool hot) const
{
    // Off is tested before hot, so the caption of a switched-off cell stays dim under the mouse.
    if (off)
        return Theme::ink3;
    return hot ? Theme::ink1 : pelto::tokens::type::label.colour;
}

void FxCell::drawCaption (juce::Graphics& g, const juce::String& text, bool hot) const
{
    g.setFont (Fonts::forRole (pelto::tokens::type::label, 0.0f));
    g.setColour (captionColour (hot));
    g.drawFittedText (text, juce::Rectangle<int> (0, 64, getWidth(), 14), juce::Justification::centred, 1, 0.9f);
}

int FxCell::captionWidth (const juce::String& text)
{
    return (int) std::ceil (pelto::controls::textWidth (Fonts::forRole (pelto::tokens::type::label, 0.0f), text));
}
} // namespace koband
