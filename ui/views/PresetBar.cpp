/*
 * Lays out a row of header buttons from a fixed table, paints them and turns clicks into
 * callbacks. resized() stores the region rectangles, and both painting and regionAt() read that
 * list, so a region is clickable where it is drawn. Mouse movement keeps the hovered region for
 * the highlight and the cursor, and a release runs the callback of its region. The preset name,
 * the modified mark, the undo and redo flags and the solo layer are only read here: a click
 * reports what was asked for and leaves that state alone.
 */
#include "ui/views/PresetBar.h"

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"

namespace
{
using Region = PresetBar::Region;

struct RegionRule
{
    Region region;
    int width; // 0 for the preset field, whose width follows the bar's
    int gapAfter;
};

// The regions from left to right. All widths and gaps except the preset field's own width add up
// to 492 px, the number browseWidth() subtracts, so a change here must be carried over there.
constexpr RegionRule regionTable[] = {
    { Region::prev, 28, 4 },    { Region::browse, 0, 4 },    { Region::next, 28, 4 },
    { Region::dice, 28, 4 },    { Region::save, 50, 16 },    { Region::divider1, 1, 16 },
    { Region::undo, 28, 4 },    { Region::redo, 28, 16 },    { Region::divider2, 1, 16 },
    { Region::soloA, 66, 0 },   { Region::soloB, 66, 4 },    { Region::pianoSlot, 80, 0 },
};

// Dividers and the piano slot take up room in the row but get no hover, tooltip or click.
bool clickable (Region r) noexcept
{
    return r != Region::none && r != Region::divider1 && r != Region::divider2 && r != Region::pianoSlot;
}

juce::PathStrokeType glyphStroke()
{
    return juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

// Keeps the text on one line: JUCE squeezes it horizontally down to the minimum scale, then
// shortens it with an ellipsis.
void fittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                 juce::Justification justification, float minimumScale)
{
    g.drawFittedText (text, area.toNearestIntEdges(), justification, 1, minimumScale);
}
} // namespace

PresetBar::PresetBar() = default;
PresetBar::~PresetBar() = default;

// The preset field takes what the other regions leave, held between 150 and 270 px. A 700 px bar
// gives it 700 - 492 = 208, and the row fills the bar exactly; 642 and 762 are the bar widths at
// which the two limits are met. A wider bar keeps free space at its right end.
int PresetBar::browseWidth (int barWidth) noexcept
{
    if (barWidth < 642)
        return 150;
    if (barWidth < 762)
        return barWidth - 492;
    return 270;
}

// Slices a 28 px row, centred in height, from left to right, so a narrow bar costs the rightmost
// regions first: at 640 px the piano slot gets 78 px instead of 80. A region with no room left
// stays in the list with zero width, where no point can hit it.
std::vector<PresetBar::Reg> PresetBar::layout (int width, int height)
{
    std::vector<Reg> result;
    result.reserve (std::size (regionTable));
    juce::Rectangle<int> row (0, (height - 28) / 2, width, 28);
    for (const auto& rule : regionTable)
    {
        const int w = rule.region == Region::browse ? browseWidth (width) : rule.width;
        result.push_back ({ rule.region, row.removeFromLeft (std::min (w, row.getWidth())) });
        row.removeFromLeft (std::min (rule.gapAfter, row.getWidth()));
    }
    return result;
}

void PresetBar::resized()
{
    regions = layout (getWidth(), getHeight());
}

PresetBar::Region PresetBar::regionAt (juce::Point<int> p) const
{
    for (const auto& r : regions)
        if (r.bounds.contains (p) && clickable (r.region))
            return r.region;
    return Region::none;
}

juce::String PresetBar::tooltipFor (Region region, int soloLayer)
{
    switch (region)
    {
        case Region::prev: return "Previous preset";
        case Region::browse: return "Browse presets";
        case Region::next: return "Next preset";
        case Region::dice:
            return "Dice: a new sound from parts of the factory presets. Right-click to choose what it may change. "
                   "Undo takes it back.";
        case Region::save: return "Save a preset, or make this sound the default for new instances";
        case Region::undo: return "Undo";
        case Region::redo: return "Redo";
        case Region::soloA: return soloLayer == 1 ? "Un-solo" : "Solo Layer A: hear only the synth (full level)";
        case Region::soloB: return soloLayer == 2 ? "Un-solo" : "Solo Layer B: hear only the sample (full level)";
        case Region::none:
        case Region::divider1:
        case Region::divider2:
        case Region::pianoSlot:
            break;
    }
    return {};
}

juce::String PresetBar::getTooltipFor (juce::Point<int> p) const
{
    return tooltipFor (regionAt (p), soloLayer);
}

// Worked out afresh at each query, so the solo text follows soloLayer even while the pointer
// rests.
juce::String PresetBar::getTooltip()
{
    return getTooltipFor (getMouseXYRelative());
}

void PresetBar::mouseMove (const juce::MouseEvent& e)
{
    const auto now = regionAt (e.getPosition());
    if (now != hover)
    {
        hover = now;
        setMouseCursor (hover != Region::none ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void PresetBar::mouseExit (const juce::MouseEvent&)
{
    if (hover != Region::none)
    {
        hover = Region::none;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void PresetBar::mouseUp (const juce::MouseEvent& e)
{
    // Press and release must fall in the same region, so sliding off a button before letting go
    // cancels the click.
    const auto released = regionAt (e.getPosition());
    if (released == Region::none || released != regionAt (e.getMouseDownPosition()))
        return;

    // Calling an empty std::function throws, so a callback that was never set is skipped.
    auto call = [] (const std::function<void()>& f)
    {
        if (f)
            f();
    };

    switch (released)
    {
        case Region::prev: call (onPrev); break;
        case Region::browse: call (onBrowse); break;
        case Region::next: call (onNext); break;
        // Dice alone distinguishes the kind of click; the other regions treat a popup click like a
        // plain one.
        case Region::dice: call (pelto::controls::isPopupClick (e.mods) ? onDiceMenu : onDice); break;
        case Region::save: call (onSave); break;
        // regionAt() knows nothing of canUndo and canRedo, so a disabled button still has its
        // tooltip and hand cursor; its click is dropped here.
        case Region::undo: if (canUndo) call (onUndo); break;
        case Region::redo: if (canRedo) call (onRedo); break;
        // Passes the layer's number, also when that layer is already soloed; telling solo from
        // un-solo is left to the receiver.
        case Region::soloA: if (onSolo) onSolo (1); break;
        case Region::soloB: if (onSolo) onSolo (2); break;
        case Region::none:
        case Region::divider1:
        case Region::divider2:
        case Region::pianoSlot:
            break;
    }
}

//==============================================================================
void PresetBar::chevron (juce::Graphics& g, juce::Rectangle<float> r, bool left, bool hover)
{
    HeaderStyle::raised (g, r, hover, 7.0f);
    // Mirrors the shape about the centre: with 1 the tip lies 2 px to the left, with -1 it lies 2
    // px to the right.
    const float s = left ? 1.0f : -1.0f;
    const auto c = r.getCentre();
    juce::Path p;
    p.startNewSubPath (c.x + 2.0f * s, c.y - 4.0f);
    p.lineTo (c.x - 2.0f * s, c.y);
    p.lineTo (c.x + 2.0f * s, c.y + 4.0f);
    g.setColour (hover ? Theme::ink1 : Theme::ink2);
    g.strokePath (p, glyphStroke());
}

void PresetBar::icon (juce::Graphics& g, juce::Rectangle<float> r, bool undo, bool hover, bool enabled)
{
    // A disabled button ignores the hover, both in its face and in the glyph's colour below.
    HeaderStyle::raised (g, r, hover && enabled, 7.0f);
    // The points describe the undo arrow, its head at the left and its tail curling down and back;
    // -1 flips each x offset for redo.
    const float s = undo ? 1.0f : -1.0f;
    const auto c = r.getCentre();
    const float cx = c.x, cy = c.y;
    juce::Path p;
    p.startNewSubPath (cx - 1.5f * s, cy - 5.0f);
    p.lineTo (cx - 5.0f * s, cy - 1.5f);
    p.lineTo (cx - 1.5f * s, cy + 2.0f);
    p.startNewSubPath (cx - 4.5f * s, cy - 1.5f);
    p.lineTo (cx + 1.5f * s, cy - 1.5f);
    p.quadraticTo (cx + 5.0f * s, cy - 1.5f, cx + 5.0f * s, cy + 2.0f);
    p.quadraticTo (cx + 5.0f * s, cy + 5.5f, cx + 1.5f * s, cy + 5.5f);
    g.setColour (! enabled ? Theme::ink4 : (hover ? Theme::ink1 : Theme::ink2));
    g.strokePath (p, glyphStroke());
}

// Splits the field between the category at the right, the name at the left and the mark straight
// after the name. In a 270 px field the 12 and 10 px margins leave 248; the category may take 45 %
// of that, 111.6, so at least 136.4 remain, or 126.4 for name and mark after the 10 px gap.
PresetBar::BrowseText PresetBar::browseText (juce::Rectangle<float> r, const juce::String& name,
                                             const juce::String& category, bool modified)
{
    BrowseText t;
    const float tx = r.getX() + 12.0f;
    const float avail = std::max (0.0f, std::max (0.0f, r.getWidth() - 12.0f) - 10.0f);

    // An empty category is shown as "FACTORY".
    t.category = (category.isNotEmpty() ? category : juce::String ("Factory")).toUpperCase();
    const auto categoryFont = Fonts::forRole (pelto::tokens::type::section, 0.0f);
    const float cw = std::min (pelto::controls::textWidth (categoryFont, t.category) + 2.0f, 0.45f * avail);
    t.categoryBox = { tx + avail - cw, r.getY(), cw, r.getHeight() };

    const float rest = avail - cw;
    const float gap = std::min (rest, 10.0f);
    const auto nameFont = Fonts::forRole (pelto::tokens::type::title, 0.0f);
    const float sw = modified ? pelto::controls::textWidth (nameFont, modifiedMark) + 2.0f : 0.0f;
    // The mark's width is set aside first, so a long name gives way to it. In a very small field
    // the result can fall below zero, hence the clamps below.
    const float nw = std::min (pelto::controls::textWidth (nameFont, name) + 1.0f, rest - gap - sw);
    t.nameBox = { tx, r.getY(), std::max (0.0f, nw), r.getHeight() };
    if (modified)
        t.starBox = { tx + std::max (0.0f, nw), r.getY(), std::max (0.0f, sw), r.getHeight() };
    return t;
}

void PresetBar::paintSolo (juce::Graphics& g, juce::Rectangle<float> r, int layer, bool hovered) const
{
    // The two solo regions touch, so each face is inset 2 px on its outer side and 1 px towards
    // its neighbour: the well shows 2 px wide around the pair and 2 px between them.
    const auto inner = layer == 1
        ? juce::Rectangle<float> (r.getX() + 2.0f, r.getY() + 2.0f, std::max (0.0f, std::max (0.0f, r.getWidth() - 2.0f) - 1.0f),
                                  std::max (0.0f, r.getHeight() - 4.0f))
        : juce::Rectangle<float> (r.getX() + 1.0f, r.getY() + 2.0f, std::max (0.0f, std::max (0.0f, r.getWidth() - 1.0f) - 2.0f),
                                  std::max (0.0f, r.getHeight() - 4.0f));
    const bool active = soloLayer == layer;
    if (active)
    {
        HeaderStyle::raised (g, inner, false, 5.0f);
        const float bh = std::min (inner.getHeight(), 2.0f);
        g.setColour (layer == 1 ? Theme::accent : Theme::layerB);
        g.fillRect (juce::Rectangle<float> (inner.getX() + 4.0f, inner.getBottom() - bh,
                                            std::max (0.0f, inner.getWidth() - 8.0f), std::max (0.0f, bh)));
    }
    else if (hovered)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
        g.fillRoundedRectangle (inner, 5.0f);
    }

    g.setFont (Fonts::forRole (pelto::tokens::type::nav, 10.5f));
    g.setColour (active ? Theme::ink1 : (hovered ? Theme::ink2 : Theme::ink3));
    g.drawText ((juce::String ("Solo ") + (layer == 1 ? "A" : "B")).toUpperCase(), r, juce::Justification::centred, false);
}

void PresetBar::paint (juce::Graphics& g)
{
    // The solo well behind both segments.
    juce::Rectangle<int> well;
    bool seenA = false, seenB = false;
    for (const auto& r : regions)
    {
        // The exchange marks the region as seen while testing it, so a repeated entry could not
        // widen the well.
        const bool firstA = r.region == Region::soloA && ! std::exchange (seenA, true);
        const bool firstB = r.region == Region::soloB && ! std::exchange (seenB, true);
        if ((firstA || firstB) && ! r.bounds.isEmpty())
            well = well.isEmpty() ? r.bounds : well.getUnion (r.bounds);
    }
    if (! well.isEmpty())
    {
        // Filled before the regions are painted, because the solo faces and captions lie on top.
        // The second fill runs from 60 % black to clear within the top 3 px and leaves the rest as
        // it is, like a shadow under the upper edge.
        const auto w = well.toFloat();
        g.setColour (Theme::well);
        g.fillRoundedRectangle (w, 7.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), w.getX(), w.getY(),
                                                 juce::Colours::transparentBlack, w.getX(), w.getY() + 3.0f, false));
        g.fillRoundedRectangle (w, 7.0f);
    }

    for (const auto& reg : regions)
    {
        const auto r = reg.bounds.toFloat();
        const bool hovered = reg.region == hover;
        switch (reg.region)
        {
            case Region::prev: chevron (g, r, true, hovered); break;
            case Region::next: chevron (g, r, false, hovered); break;
            case Region::browse:
            {
                HeaderStyle::raised (g, r, hovered, 7.0f);
                const auto t = browseText (r, presetName, category, modified);
                g.setFont (Fonts::forRole (pelto::tokens::type::section, 0.0f));
                g.setColour (Theme::ink3);
                fittedLine (g, t.category, t.categoryBox, juce::Justification::centredRight, 0.95f);
                g.setFont (Fonts::forRole (pelto::tokens::type::title, 0.0f));
                g.setColour (Theme::ink1);
                fittedLine (g, presetName, t.nameBox, juce::Justification::centredLeft, 0.9f);
                if (modified)
                {
                    g.setColour (Theme::ink3);
                    g.drawText (modifiedMark, t.starBox, juce::Justification::centredLeft, false);
                }
                break;
            }
            case Region::dice:
            {
                HeaderStyle::raised (g, r, hovered, 7.0f);
                g.setColour (hovered ? Theme::ink1 : Theme::ink2);
                const auto p = r.getPosition() + juce::Point<float> ((r.getWidth() - 12.0f) / 2.0f, (r.getHeight() - 12.0f) / 2.0f);
                g.drawRoundedRectangle (p.x, p.y, 12.0f, 12.0f, 3.0f, 1.4f);
                const auto centre = p + juce::Point<float> (6.0f, 6.0f);
                // The same offset serves x and y, so the three pips lie on the die's diagonal.
                for (const float d : { -2.5f, 0.0f, 2.5f })
                    g.fillEllipse (centre.x + d - 1.1f, centre.y + d - 1.1f, 2.2f, 2.2f);
                break;
            }
            case Region::save:
                HeaderStyle::raised (g, r, hovered, 7.0f);
                g.setFont (Fonts::forRole (pelto::tokens::type::label, 12.0f));
                g.setColour (hovered ? Theme::ink1 : Theme::ink2);
                g.drawText ("Save", r, juce::Justification::centred, false);
                break;
            case Region::divider1:
            case Region::divider2:
                g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
                // The line is 22 px high, so it stops 3 px short of the 28 px row at both ends.
                g.fillRect (juce::Rectangle<float> (r.getCentreX() - 0.5f, r.getCentreY() - 11.0f, 1.0f, 22.0f));
                break;
            case Region::undo: icon (g, r, true, hovered, canUndo); break;
            case Region::redo: icon (g, r, false, hovered, canRedo); break;
            case Region::soloA: paintSolo (g, r, 1, hovered); break;
            case Region::soloB: paintSolo (g, r, 2, hovered); break;
            case Region::none:
            case Region::pianoSlot:
                break;
        }
    }
}
