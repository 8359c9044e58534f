/*
 * Draws the parts of the editor that sit behind its child components, straight into a graphics
 * context or, for the backdrop, into an image. A card goes through three steps: its title is split
 * into badge and name, both texts are measured in their fonts, and a pure layout function turns
 * the widths into boxes that the painting then fills. Nothing is kept between calls, so the same
 * arguments give the same boxes.
 */
#include "ui/editor/EditorPainting.h"
#include "ui/editor/ShelfTable.h"
#include "ui/editor/WindowLayout.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

#include <cmath>

namespace koband::editor::painting
{
// Only a double space at index 1 makes a badge: "A  SYNTH" gives "A" and, from index 3, "SYNTH".
// "OUT  A + B" has its gap at index 3 and stays whole.
TitleParts splitTitle (const juce::String& title)
{
    const int gap = title.indexOf ("  ");
    if (gap == 1)
        return { title.substring (0, 1), title.substring (3) };
    return { {}, title };
}

juce::Colour titleHue (const juce::String& title)
{
    return soundCardHue (title);
}

// Works from left to right, cutting each piece off the remaining strip t. A card at x 0, 200 wide,
// with a lamp, a 9 pixel badge and a 40 pixel name gives the badge 34 to 44, the name 52 to 94 and
// the rule 102 to 188, which is 12 short of the card's edge.
TitleLayout layoutTitle (juce::Rectangle<int> card, bool hasLamp, bool hasBadge, float badgeWidth, float nameWidth)
{
    TitleLayout layout;
    auto t = juce::Rectangle<float> ((float) card.getX() + 12.0f, (float) card.getY(),
                                     (float) std::max (card.getWidth() - 24, 0), 24.0f);
    if (hasLamp)
        t.removeFromLeft (std::min (t.getWidth(), 22.0f));

    if (hasBadge)
    {
        // Both the box and the gap after it are capped by what is left, so a narrow card yields
        // empty boxes and not negative widths.
        const float bw = std::min (t.getWidth(), badgeWidth + 1.0f);
        layout.badge = t.withWidth (bw);
        t.removeFromLeft (bw + std::min (t.getWidth() - bw, 8.0f));
    }

    const float nw = std::min (t.getWidth(), nameWidth + 2.0f);
    layout.name = t.withWidth (nw);

    // What the name leaves, less a gap of up to 8 pixels, goes to the rule; when the name fills
    // the strip, the length is 0 and the rule stays empty.
    const float r = t.getWidth() - nw;
    const float gap = std::min (r, 8.0f);
    const float length = r - gap;
    if (length > 8.0f)
        layout.rule = { t.getX() + nw + gap, t.getY() + 12.0f, length, 1.0f };
    return layout;
}

// paintCard measures and draws with these same fonts; a different font in either place would make
// the boxes miss the text.
juce::Font badgeFont() { return Fonts::forRole (pelto::tokens::type::wordmark, 11.0f); }
juce::Font nameFont() { return Fonts::forRole (pelto::tokens::type::section); }

void paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title, bool hasLamp, bool on)
{
    const auto b = bounds.toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setGradientFill (juce::ColourGradient (Theme::cardTop, 0.0f, y, Theme::cardBot, 0.0f, y + h, false));
    g.fillRoundedRectangle (b, 10.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 15));
    // Moved in by half a pixel, so the one pixel stroke covers whole pixels inside the card's
    // edge.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 10.0f, 1.0f);

    // The light runs between the two 10 pixel corners, just under the rim; a card 20 wide or less
    // has no straight edge for it.
    if (w > 20.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 18));
        g.fillRect (x + 10.0f, y + 1.0f, w - 20.0f, 1.0f);
    }

    const auto parts = splitTitle (title);
    const auto hue = titleHue (title);
    const auto ink = on ? hue : Theme::ink3;
    // Upper-cased before measuring, because the box has to fit the text as drawn.
    const auto name = parts.name.toUpperCase();
    const auto bFont = badgeFont();
    const auto nFont = nameFont();
    const auto layout = layoutTitle (bounds, hasLamp, parts.badge.isNotEmpty(),
                                     pelto::controls::textWidth (bFont, parts.badge),
                                     pelto::controls::textWidth (nFont, name));

    g.setColour (ink);
    if (! layout.badge.isEmpty())
    {
        g.setFont (bFont);
        g.drawText (parts.badge, layout.badge, juce::Justification::centredLeft, false);
    }
    g.setFont (nFont);
    g.drawText (name, layout.name, juce::Justification::centredLeft, false);

    if (! layout.rule.isEmpty())
    {
        const auto ruleColour = on ? hue : Theme::ink4;
        // The rule fades to the same colour at zero alpha, so only its opacity changes along its
        // length.
        const auto start = ruleColour.withAlpha ((juce::uint8) (on ? 115 : 89));
        g.setGradientFill (juce::ColourGradient (start, layout.rule.getX(), 0.0f, ruleColour.withAlpha ((juce::uint8) 0),
                                                 layout.rule.getRight(), 0.0f, false));
        g.fillRect (layout.rule);
    }
}

void paintSelectedCardOutline (juce::Graphics& g, juce::Rectangle<int> bounds)
{
    const auto b = bounds.toFloat();
    g.setColour (Theme::accent);
    // The stroke is centred half a pixel outside the card and so covers the ring of pixels around
    // it. The radius grows by the same half pixel to stay concentric with the card's 10. The
    // context must allow drawing one pixel beyond the bounds.
    g.drawRoundedRectangle (b.getX() - 0.5f, b.getY() - 0.5f, std::max (b.getWidth() + 1.0f, 0.0f),
                            std::max (b.getHeight() + 1.0f, 0.0f), 10.5f, 1.0f);
}

void paintWordmark (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto wordmark = Fonts::forRole (pelto::tokens::type::wordmark);
    const juce::String text ("Plinq");
    g.setFont (wordmark);
    g.setColour (Theme::ink1);
    g.drawText (text, area, juce::Justification::centredLeft, false);

    const float tw = pelto::controls::textWidth (wordmark, text);
    const auto subtitle = Fonts::forRole (pelto::tokens::type::section).withExtraKerningFactor (0.02f);
    g.setFont (subtitle);
    g.setColour (Theme::ink3);
    // Starts 9 pixels after the measured wordmark; an area too narrow for both gives a box of zero
    // width.
    g.drawText ("KOBAND",
                juce::Rectangle<float> ((float) area.getX() + tw + 9.0f, (float) area.getY() + 2.5f,
                                        std::max ((float) area.getWidth() - tw - 9.0f, 0.0f), (float) area.getHeight()),
                juce::Justification::centredLeft, false);
}

void paintMixRow (juce::Graphics& g, juce::Rectangle<int> labelA, juce::Rectangle<int> labelB,
                  juce::Rectangle<int> percent, double mix)
{
    g.setFont (mixRowFont());
    g.setColour (Theme::accent);
    g.drawText (mixLabelAText, labelA, juce::Justification::centredRight, false);
    g.setColour (Theme::layerB);
    g.drawText (mixLabelBText, labelB, juce::Justification::centredLeft, false);

    const auto number = mixPercentNumber (mix);
    const auto valueFont = Fonts::forRole (pelto::tokens::type::value, 11.5f);
    const auto p = percent.toFloat();
    // The number takes its measured width plus one pixel and the unit starts right there, so "% B"
    // moves as the number gains or loses digits.
    const float pw = std::min (p.getWidth(), pelto::controls::textWidth (valueFont, number) + 1.0f);
    g.setFont (valueFont);
    g.setColour (Theme::ink2);
    g.drawText (number, p.withWidth (pw), juce::Justification::centredLeft, false);

    g.setFont (Fonts::forRole (pelto::tokens::type::unit));
    g.setColour (pelto::tokens::type::unit.colour);
    g.drawText (" % B", p.withTrimmedLeft (pw), juce::Justification::centredLeft, false);
}

juce::Image renderBackdrop (int width, int height, float scale, const std::vector<Panel>& panels)
{
    if (width <= 0 || height <= 0)
        return {};

    // Opaque (the gradient covers every pixel), so drawing it is a plain copy.
    const float s = std::max (scale, 1.0f);
    // A scale below 1 is raised to 1. Sizes round to the nearest pixel: 801 wide at 1.5 is 1201.5
    // and becomes 1202, and fillAll also covers that extra fraction because it fills the whole
    // clip region.
    juce::Image image (juce::Image::RGB, (int) std::lround (width * s), (int) std::lround (height * s), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (s));

    const float w = (float) width, h = (float) height;
    // A radial gradient centred above the top edge, its radius set by the second point. At 1000 by
    // 600 the centre is (500, -72) and the radius about 868, just past the bottom corners at about
    // 838.
    juce::ColourGradient gradient (Theme::bgTop, 0.5f * w, -0.12f * h, Theme::bg, 1.05f * w, h, true);
    gradient.addColour (0.55, Theme::bgMid);
    g.setGradientFill (gradient);
    g.fillAll();

    for (const auto& panel : panels)
        if (panel.bounds.getWidth() > 0 && panel.bounds.getHeight() > 0)
            Theme::glassPanel (g, panel.bounds.toFloat(), panel.cornerRadius, 1.0f);

    return image;
}
} // namespace koband::editor::painting
