/*
 * Paints the slot from its public fields and turns mouse releases into the two callbacks. A
 * non-empty sampleName gates the cross's drawing, its hover and its click alike. The cross is
 * painted from the same numbers as clearButtonArea(), so the two must change together. The mouse
 * handlers repaint after changing a hover flag; the other fields are plain members, so whoever
 * sets them must also ask for the repaint.
 */
#include "ui/views/SampleSlot.h"

#include <algorithm>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"

SampleSlot::SampleSlot() = default;
SampleSlot::~SampleSlot() = default;

// At 300 x 42 this gives x 272 to 294 and y 6 to 36, leaving 6 px free at the right edge. In a
// slot 6 px wide or less the area is empty, so onCross() is false everywhere.
juce::Rectangle<int> SampleSlot::clearButtonArea() const
{
    const int w = std::max (0, getWidth());
    const int m = std::min (w, 28);
    return { w - m, 6, std::max (m, 6) - 6, std::max (0, getHeight() - 12) };
}

bool SampleSlot::onCross (juce::Point<float> p) const
{
    const auto area = clearButtonArea().toFloat();
    return p.x >= area.getX() && p.x < area.getRight() && p.y >= area.getY() && p.y < area.getBottom();
}

// The first match wins: note, problem, error, sample, invitation. An error replaces the sample's
// name even while one is loaded.
SampleSlot::MainText SampleSlot::mainText() const
{
    if (note.isNotEmpty())
        return { note, Theme::ink1 };
    if (problem.isNotEmpty())
        return { problem, Theme::meterWarn };
    if (isError)
        return { message, Theme::meterWarn };
    if (hasSample())
        return { message.isNotEmpty() ? sampleName + "  -  " + message : sampleName, Theme::ink1 };
    return { "Drop a sample here, or click to browse", Theme::ink2 };
}

void SampleSlot::mouseMove (const juce::MouseEvent& e)
{
    const bool over = hasSample() && onCross (e.position);
    if (over != clearHover)
    {
        clearHover = over;
        repaint();
    }
}

void SampleSlot::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SampleSlot::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    clearHover = false;
    repaint();
}

void SampleSlot::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // JUCE also delivers the release of a press that was dragged off the slot; leaving here lets
    // the user cancel that way.
    if (! (p.x >= 0.0f && p.y >= 0.0f && p.x < (float) getWidth() && p.y < (float) getHeight()))
        return;

    if (hasSample() && onCross (p))
    {
        // Tested inside the branch, so a press on the cross never falls through to onClick.
        if (onClear)
            onClear();
    }
    else if (onClick)
    {
        onClick();
    }
}

void SampleSlot::paint (juce::Graphics& g)
{
    namespace type = pelto::tokens::type;
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> box (0.5f, (H - 30.0f) / 2.0f, W - 1.0f, 30.0f);
    const float bx = box.getX(), by = box.getY();

    g.setColour (Theme::well.withAlpha ((juce::uint8) 153));
    g.fillRoundedRectangle (box, 8.0f);

    int outlineAlpha = 115;
    if (hover || dragOver)
    {
        g.setColour (Theme::layerB.withAlpha ((juce::uint8) (dragOver ? 31 : 13)));
        g.fillRoundedRectangle (box, 8.0f);
        outlineAlpha = 178;
    }

    juce::Path outline, dashed;
    outline.addRoundedRectangle (bx + 0.5f, by + 0.5f, std::max (0.0f, W - 2.0f), 29.0f, 8.0f);
    const float dashes[] = { 4.0f, 3.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (Theme::layerB.withAlpha ((juce::uint8) (dragOver ? 242 : outlineAlpha)));
    g.fillPath (dashed);

    // x and room track the free strip. Each part takes at most what is left, so room never goes
    // negative. At width 300 with a sample: 279, less badge 18, gap 9 and cross 22, leaves 230
    // from x 37.5, ending at 267.5, short of the cross's area at 272.
    float x = bx + 10.0f;
    float room = std::max (0.0f, W - 1.0f - 20.0f);

    const float bw = std::min (room, 18.0f);
    const juce::Rectangle<float> badge (x + (bw - 18.0f) / 2.0f, by + 6.0f, 18.0f, 18.0f);
    g.setColour (Theme::layerB.withAlpha ((juce::uint8) 46));
    g.fillRoundedRectangle (badge, 5.0f);
    g.setColour (Theme::layerB);
    g.setFont (Fonts::forRole (type::wordmark, 11.0f));
    g.drawText ("B", badge, juce::Justification::centred, false);
    x += bw;
    room -= bw;
    const float gap = std::min (room, 9.0f);
    x += gap;
    room -= gap;

    if (hasSample())
        room -= std::min (room, 22.0f);

    // The length belongs to the sample's own line, so it goes when other text replaces that line.
    // It is cut from the right end, leaving x alone.
    if (hasSample() && ! isError && note.isEmpty() && problem.isEmpty() && duration.isNotEmpty())
    {
        const auto font = Fonts::forRole (type::value, 11.0f);
        const float dw = std::min (room, pelto::controls::textWidth (font, duration) + 4.0f);
        g.setFont (font);
        g.setColour (Theme::ink3);
        g.drawText (duration, juce::Rectangle<float> (x + room - dw, by, dw, 30.0f), juce::Justification::centredRight, false);
        room -= dw;
        room -= std::min (room, 6.0f);
    }

    const auto main = mainText();
    g.setFont (Fonts::forRole (type::label, 12.0f));
    g.setColour (main.colour);
    g.drawFittedText (main.text, juce::Rectangle<float> (x, by, room, 30.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.9f);

    if (hasSample())
    {
        const float Wi = (float) std::max (0, getWidth());
        const float m = std::min (Wi, 28.0f);
        // Centres the 8 px cross in its click area: at width 300, 272 + 7 = 279, so it spans 279
        // to 287 within 272 to 294.
        const float x1 = Wi - m + (std::max (m, 6.0f) - 14.0f) / 2.0f;
        const float y1 = (std::max (0.0f, H - 12.0f) - 8.0f) / 2.0f + 6.0f;
        g.setColour (clearHover ? Theme::ink1 : Theme::ink3);
        g.drawLine (x1, y1, x1 + 8.0f, y1 + 8.0f, 1.4f);
        g.drawLine (x1 + 8.0f, y1, x1, y1 + 8.0f, 1.4f);
    }
}
