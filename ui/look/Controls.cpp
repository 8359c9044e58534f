/*
 * Paints the shared control faces and works out segment geometry, keeping nothing between calls.
 * paintChoice and paintPill both start with paintRaised, which takes its colours from
 * raisedColours, and then add a mark and one line of text. paintSegments and segmentAt both take
 * their rectangles from segmentBounds, so a click lands on the segment that was drawn only if both
 * get the same bounds, font, labels and style. HeaderStyle::raised draws a similar face on its
 * own, with a corner radius chosen by the caller.
 */
#include "ui/look/Controls.h"

#include <cmath>

namespace pelto::controls
{
namespace
{
constexpr float faceRadius = 7.0f;

juce::Colour whiteAt (int alpha)
{
    return juce::Colours::white.withAlpha ((juce::uint8) alpha);
}

// The gradient spans `bounds`, not the path, so pass the shape's own bounds to get the full run
// from top to bottom colour. Both ends share one x, which keeps it vertical.
void fillVertical (juce::Graphics& g, const juce::Path& shape, juce::Rectangle<float> bounds,
                   juce::Colour top, juce::Colour bottom)
{
    g.setGradientFill (juce::ColourGradient (top, bounds.getX(), bounds.getY(),
                                             bottom, bounds.getX(), bounds.getBottom(), false));
    g.fillPath (shape);
}

void fillRoundedVertical (juce::Graphics& g, juce::Rectangle<float> bounds, float radius,
                          juce::Colour top, juce::Colour bottom)
{
    juce::Path shape;
    shape.addRoundedRectangle (bounds, radius);
    fillVertical (g, shape, bounds, top, bottom);
}

// A stroke is centred on its path, so a 1 px line needs a half-pixel inset to stay inside: a 100 x
// 26 face at (0, 0) is stroked from 0.5 to 99.5 and from 0.5 to 25.5. The clamps keep tiny bounds
// from giving a negative size.
juce::Rectangle<float> insetOutline (juce::Rectangle<float> b)
{
    return { b.getX() + 0.5f, b.getY() + 0.5f, std::max (0.0f, b.getWidth() - 1.0f), std::max (0.0f, b.getHeight() - 1.0f) };
}

// drawFittedText takes whole pixels, so each edge is rounded to the nearest one. minimumScale is
// how far the text may be squeezed sideways before it is shortened; 1 allows no squeeze.
void drawFittedLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, float minimumScale)
{
    g.drawFittedText (text, area.toNearestIntEdges(), justification, 1, minimumScale);
}
} // namespace

std::pair<juce::Colour, juce::Colour> raisedColours (State state)
{
    auto top = Theme::raisedTop;
    auto bottom = Theme::raisedBot;
    // The two steps stack: with hover and down both set, the face is brightened first and then
    // darkened. A disabled control ignores both and keeps the plain colours.
    if (state.hover && state.enabled)
    {
        top = top.brighter (0.06f);
        bottom = bottom.brighter (0.06f);
    }
    if (state.down && state.enabled)
    {
        top = top.darker (0.1f);
        bottom = bottom.darker (0.1f);
    }
    return { top, bottom };
}

void paintRaised (juce::Graphics& g, juce::Rectangle<float> bounds, State state, juce::Colour outline)
{
    const auto [top, bottom] = raisedColours (state);
    fillRoundedVertical (g, bounds, faceRadius, top, bottom);

    const float x = bounds.getX(), right = bounds.getRight();
    // The highlight covers only the straight stretch between the rounded corners, so a face 14 px
    // wide or narrower gets none. Its y is rounded to sit on a whole pixel row.
    if (right - faceRadius > x + faceRadius)
    {
        g.setColour (whiteAt (13));
        g.fillRect (juce::Rectangle<float> (x + faceRadius, std::round (bounds.getY() + 1.0f),
                                            right - faceRadius - (x + faceRadius), 1.0f));
    }

    g.setColour (outline);
    g.drawRoundedRectangle (insetOutline (bounds), faceRadius, 1.0f);
}

void paintChoice (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                  const juce::Font& font, State state)
{
    paintRaised (g, bounds, state, whiteAt (20));

    const float right = bounds.getRight();
    const float cy = bounds.getY() + bounds.getHeight() / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (right - 15.0f, cy - 2.0f, right - 8.0f, cy - 2.0f, right - 11.5f, cy + 2.5f);
    g.setColour (Theme::ink3);
    g.fillPath (triangle);

    const float textX = bounds.getX() + 9.0f;
    // The text stops where the triangle begins: in a field from 0 to 100 it starts at 9 and is 91
    // - 15 = 76 wide, ending at 85, the triangle's left corner. The inner clamp covers a field
    // narrower than the left margin.
    const float textW = std::max (0.0f, std::max (0.0f, right - textX) - 15.0f);
    g.setColour (state.enabled ? Theme::ink1 : Theme::ink3);
    g.setFont (font);
    drawFittedLine (g, text, { textX, bounds.getY(), textW, bounds.getHeight() },
                    juce::Justification::centredLeft, 11.0f / 12.0f);
}

void paintPill (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& text,
                const juce::Font& font, bool on, juce::Colour accent, State state)
{
    // A pill that is on but disabled is drawn like one that is off, with the ring and the faint
    // outline.
    const bool lit = on && state.enabled;
    paintRaised (g, bounds, state, lit ? accent.withAlpha ((juce::uint8) 191) : whiteAt (20));

    const float x = bounds.getX();
    const float midY = bounds.getY() + bounds.getHeight() / 2.0f;
    juce::Colour textColour;
    if (lit)
    {
        juce::Path dot;
        dot.addEllipse (x + 10.0f, midY - 3.0f, 6.0f, 6.0f);
        // The glow is drawn before the dot so that it shows only around it.
        juce::DropShadow (accent, 6, {}).drawForPath (g, dot);
        g.setColour (accent);
        g.fillPath (dot);
        textColour = Theme::ink1;
    }
    else
    {
        g.setColour (Theme::ink3);
        // With its 1 px stroke, this 5 px ring covers the same 6 px as the lit dot, from x + 10 to
        // x + 16, so switching does not shift the lamp.
        g.drawEllipse (x + 10.5f, midY - 2.5f, 5.0f, 5.0f, 1.0f);
        textColour = state.hover && state.enabled ? Theme::ink1 : Theme::ink2;
    }

    const float textX = x + 22.0f;
    // The 22 px on the left hold a 10 px margin, the 6 px lamp and a 6 px gap. With 7 px kept free
    // on the right, a 100 px pill leaves 71 px for its caption.
    const float textW = std::max (0.0f, std::max (0.0f, bounds.getRight() - textX) - 7.0f);
    g.setColour (textColour);
    g.setFont (font);
    drawFittedLine (g, text, { textX, bounds.getY(), textW, bounds.getHeight() },
                    juce::Justification::centredLeft, 1.0f);
}

float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement arrangement;
    arrangement.addLineOfText (font, text, 0.0f, 0.0f);
    // The -1 takes in all glyphs and `true` counts white space, so spaces at the end of a label
    // add to its width.
    return arrangement.getBoundingBox (0, -1, true).getWidth();
}

std::vector<juce::Rectangle<float>> segmentBounds (juce::Rectangle<float> bounds, const juce::Font& font,
                                                   const juce::StringArray& labels, SegmentStyle style)
{
    const int n = labels.size();
    std::vector<juce::Rectangle<float>> result;
    if (n == 0)
        return result;
    result.reserve ((size_t) n);

    const float ix = bounds.getX() + 2.0f;
    const float iy = bounds.getY() + 2.0f;
    const float iw = std::max (0.0f, bounds.getWidth() - 4.0f);
    const float ih = std::max (0.0f, bounds.getHeight() - 4.0f);

    if (style.vertical)
    {
        // The gaps come off before the height is shared out: 68 px with three segments leaves 64
        // inside the inset, less 4 for two gaps, so each is 20 high and they start 22 apart.
        const float sh = (ih - 2.0f * (float) (n - 1)) / (float) n;
        for (int i = 0; i < n; ++i)
            result.emplace_back (ix, iy + (float) i * (sh + 2.0f), iw, std::max (0.0f, sh));
        return result;
    }

    std::vector<float> widths;
    widths.reserve ((size_t) n);
    // Starts with the fixed space, 2 px for each gap and 4 px for the inset at both ends; the loop
    // adds the segments.
    float total = 2.0f * (float) (n - 1) + 4.0f;
    for (const auto& label : labels)
    {
        widths.push_back (std::ceil (textWidth (font, label)) + 2.0f * style.margin);
        total += widths.back();
    }
    // Spare width is shared equally. Labels 30 and 40 wide with margin 12 need 54 + 64 + 6 = 124,
    // so in 144 px each gains 10 and they run from 2 to 66 and 68 to 142. Without spare width,
    // segments keep their label widths and are not shrunk, so the caller must give enough room.
    const float extra = std::max (0.0f, bounds.getWidth() - total) / (float) n;

    float left = ix;
    for (int i = 0; i < n; ++i)
    {
        const float w = widths[(size_t) i] + extra;
        result.emplace_back (left, iy, w, ih);
        left += w + 2.0f;
    }
    return result;
}

void paintSegments (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::StringArray& labels,
                    const juce::Font& font, int selected, int hovered, juce::Colour accent, SegmentStyle style)
{
    juce::Path well;
    well.addRoundedRectangle (bounds, faceRadius);
    g.setColour (Theme::well);
    g.fillPath (well);

    {
        // The shade along the top edge is a plain rectangle, and the clip trims it to the well's
        // rounded corners. The clip ends with this block, before the segments are drawn.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (well);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 153), bounds.getX(), bounds.getY(),
                                                 juce::Colours::transparentBlack, bounds.getX(), bounds.getY() + 3.0f, false));
        g.fillRect (juce::Rectangle<float> (bounds.getX(), bounds.getY(), bounds.getWidth(), 3.0f));
    }

    const auto segments = segmentBounds (bounds, font, labels, style);
    g.setFont (font);
    for (int i = 0; i < (int) segments.size(); ++i)
    {
        const auto& segment = segments[(size_t) i];
        juce::Colour textColour;
        if (i == selected)
        {
            juce::Path face;
            face.addRoundedRectangle (segment, 5.0f);
            fillVertical (g, face, segment, Theme::raisedTop, Theme::raisedBot);

            juce::Graphics::ScopedSaveState saved (g);
            // Clipping to the face makes the 2 px accent bar follow its lower corners. The saved
            // state is restored when this branch ends, so the label below is drawn unclipped.
            g.reduceClipRegion (face);
            g.setColour (accent);
            g.fillRect (segment.withTop (segment.getBottom() - 2.0f));
            textColour = Theme::ink1;
        }
        else
        {
            textColour = i == hovered ? Theme::ink2 : Theme::ink3;
        }

        g.setColour (textColour);
        drawFittedLine (g, labels[i], segment, juce::Justification::centred, 1.0f);
    }
}

int segmentAt (juce::Rectangle<float> bounds, const juce::Font& font, const juce::StringArray& labels,
               juce::Point<float> position, SegmentStyle style)
{
    const auto segments = segmentBounds (bounds, font, labels, style);
    for (int i = 0; i < (int) segments.size(); ++i)
    {
        // Growing by 1 px makes neighbours meet in the middle of their 2 px gap. The test includes
        // the left and top edges but not the right and bottom ones, so a point on the shared edge
        // belongs to the later segment: 2 to 66 and 68 to 142 meet at 67, which answers as the
        // second.
        const auto grown = segments[(size_t) i].expanded (1.0f);
        if (position.x >= grown.getX() && position.x < grown.getRight()
            && position.y >= grown.getY() && position.y < grown.getBottom())
            return i;
    }
    return -1;
}
} // namespace pelto::controls

// Unlike paintRaised, this takes the corner radius from the caller and has no pressed or disabled
// look.
void HeaderStyle::raised (juce::Graphics& g, juce::Rectangle<float> bounds, bool hover, float cornerRadius)
{
    auto top = Theme::raisedTop;
    auto bottom = Theme::raisedBot;
    if (hover)
    {
        top = top.brighter (0.06f);
        bottom = bottom.brighter (0.06f);
    }

    juce::Path shape;
    shape.addRoundedRectangle (bounds, cornerRadius);
    g.setGradientFill (juce::ColourGradient (top, bounds.getX(), bounds.getY(),
                                             bottom, bounds.getX(), bounds.getBottom(), false));
    g.fillPath (shape);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f,
                            std::max (0.0f, bounds.getWidth() - 1.0f), std::max (0.0f, bounds.getHeight() - 1.0f),
                            cornerRadius, 1.0f);

    const float x = bounds.getX(), right = bounds.getRight();
    // The highlight needs a straight stretch between the corners, so it is left out when the width
    // is twice the radius or less. Truncating y puts it on a whole pixel row: a face at 11.4 gets
    // it at 12.
    if (right - cornerRadius > x + cornerRadius)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
        g.fillRect (juce::Rectangle<float> (x + cornerRadius, std::trunc (bounds.getY()) + 1.0f,
                                            right - cornerRadius - (x + cornerRadius), 1.0f));
    }
}
