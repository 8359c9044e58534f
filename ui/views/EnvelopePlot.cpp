/*
 * Computes the geometry of an envelope pane without drawing: the conversions between time, level
 * and pixels, the placing of the value pills, and the arithmetic of a time drag. Geometry::make
 * fixes the measures for one size and span, and the other Geometry methods read them. placePill
 * tries the places from pillCandidates in order, and the result can go to pillLeader for its
 * connecting line. TimeDrag and stretchedSpan hold no state between calls, so the caller must
 * carry the press data and the current span.
 */
#include "ui/views/EnvelopePlot.h"

#include <algorithm>
#include <cmath>

namespace koband::envelopePlot
{
Geometry Geometry::make (float w, float h, float span)
{
    Geometry g;
    g.width = w;
    g.height = h;
    // The axis strip gets its height first, then the header, then the plot. A pane 432 x 200 has a
    // plot 400 x 130 with its centre line at 105; at a height of 50 the header shrinks to 20 and
    // the plot to 0.
    g.axisH = std::min (h, 30.0f);
    g.headerH = std::min (h - g.axisH, 40.0f);
    g.plot = { 16.0f, g.headerH, std::max (w - 32.0f, 0.0f), std::max (h - g.axisH - g.headerH, 0.0f) };
    g.cy = g.headerH + g.plot.getHeight() / 2.0f;
    g.spanMs = span;
    return g;
}

float Geometry::xAt (double ms) const noexcept
{
    return 16.0f + (float) std::clamp (ms / (double) spanMs, 0.0, 1.0) * plot.getWidth();
}

float Geometry::upperY (float level) const noexcept
{
    // A factor of 0.47 on each side of the centre leaves 3% of the plot's height free above and
    // below a full level.
    return cy - std::clamp (level, 0.0f, 1.0f) * 0.47f * plot.getHeight();
}

float Geometry::lowerY (float level) const noexcept
{
    return cy + std::clamp (level, 0.0f, 1.0f) * 0.47f * plot.getHeight();
}

double Geometry::msAt (float x) const noexcept
{
    return plot.getWidth() > 0.0f ? (double) (x - 16.0f) / plot.getWidth() * spanMs : 0.0;
}

juce::Rectangle<float> Geometry::pillArea() const noexcept
{
    return { 16.0f, headerH - 6.0f, plot.getWidth(), plot.getHeight() + 6.0f };
}

int binAt (double ms) noexcept
{
    const double b = ms / 0.225;
    // The negated test sends NaN to bin 0 as well as negative times. The upper limit is applied
    // before the cast, because converting a double too large for int is undefined.
    if (! (b > 0.0))
        return 0;
    return b >= 11999.0 ? 11999 : (int) b;
}

std::array<juce::Rectangle<float>, 12> pillCandidates (juce::Point<float> p, float w)
{
    const float h = pillHeight;
    const float right = p.x + 15.0f, left = p.x - 15.0f - w;
    // The 37 px above are the 15 px distance plus the pill's height of 22, and 11 is half that
    // height, which centres the pill on the handle.
    const float above = p.y - 37.0f, below = p.y + 15.0f, beside = p.y - 11.0f;
    return { {
        { right, above, w, h },
        { right, below, w, h },
        { p.x + 19.0f, beside, w, h },
        { left, above, w, h },
        { left, below, w, h },
        { p.x - 19.0f - w, beside, w, h },
        { right + 40.0f, above, w, h },
        { right + 40.0f, below, w, h },
        { right + 90.0f, above, w, h },
        { right + 90.0f, below, w, h },
        { right + 150.0f, above, w, h },
        { right + 150.0f, below, w, h },
    } };
}

namespace
{
bool inside (juce::Rectangle<float> r, juce::Rectangle<float> area) noexcept
{
    return r.getX() >= area.getX() && r.getRight() <= area.getRight() && r.getY() >= area.getY()
           && r.getBottom() <= area.getBottom();
}

bool overlapsAny (juce::Rectangle<float> r, const std::vector<juce::Rectangle<float>>& occupied) noexcept
{
    // Interiors only: rectangles that share an edge do not overlap.
    return std::any_of (occupied.begin(), occupied.end(), [r] (const auto& o)
                        {
                            return r.getX() < o.getRight() && o.getX() < r.getRight() && r.getY() < o.getBottom()
                                   && o.getY() < r.getBottom();
                        });
}
} // namespace

juce::Rectangle<float> placePill (juce::Point<float> handle, float w, juce::Rectangle<float> area,
                                  const std::vector<juce::Rectangle<float>>& occupied, const ClearsDrawing& clears)
{
    const auto places = pillCandidates (handle, w);

    // On a short plot the places above and below a handle high or low in it lie outside the plot: the same
    // places moved down or up to the plot's edge come after them, before any place that covers the drawing.
    std::vector<juce::Rectangle<float>> candidates (places.begin(), places.end());
    for (const auto& c : places)
    {
        // If the area is lower than a pill, its top edge wins. Such a candidate still fails
        // inside() later.
        const float y = std::max (area.getY(), std::min (c.getY(), area.getBottom() - pillHeight));
        if (y != c.getY())
            candidates.push_back (c.withY (y));
    }

    // The first pass demands a free view of the drawing, and an empty clears function counts as
    // satisfied. The second pass drops that demand but still avoids handles and other pills.
    for (const auto& c : candidates)
        if (inside (c, area) && ! overlapsAny (c, occupied) && (! clears || clears (c)))
            return c;

    for (const auto& c : candidates)
        if (inside (c, area) && ! overlapsAny (c, occupied))
            return c;

    // Nothing fits: the first candidate pushed into the area, its left and top edges winning.
    auto first = places[0];
    const float x = std::max (area.getX(), std::min (first.getX(), area.getRight() - w));
    const float y = std::max (area.getY(), std::min (first.getY(), area.getBottom() - pillHeight));
    return first.withPosition (x, y);
}

juce::Line<float> pillLeader (juce::Point<float> handle, juce::Rectangle<float> pill)
{
    // The point of the pill nearest to the handle. It is the handle itself when the pill covers
    // it, which gives distance 0 and no leader.
    const juce::Point<float> q (std::clamp (handle.x, pill.getX(), pill.getRight()),
                                std::clamp (handle.y, pill.getY(), pill.getBottom()));
    const float distance = handle.getDistanceFrom (q);
    if (distance <= 27.0f)
        return { q, q };
    // The line starts 9 px out from the handle's centre. The early return above keeps the divisor
    // over 27.
    const auto start = handle + (q - handle) * (9.0f / distance);
    return { start, q };
}

float pillWidth (float titleWidth, float numberWidth, float unitWidth, bool hasUnit) noexcept
{
    // The constants must match the spacing with which the pill is painted. Widths of 40, 20 and 15
    // give 62 + 20 + 19 = 101 px.
    return (titleWidth + 22.0f) + numberWidth + (hasUnit ? unitWidth + 4.0f : 0.0f);
}

double TimeDrag::valueAt (double ms) const noexcept
{
    if (gapMs > 0.0 && ms < startMs && msPerPixel > 0.0)
    {
        const double pixels = (startMs - ms) / msPerPixel;
        // With 0.5 ms a pixel, a 3000 ms value drawn at 80 ms has a gap of 2920. One pixel to the
        // left takes off 0.5 ms and two take off 1.5, giving 2998.5. The cap of 60 bounds the
        // power on a very long drag.
        const double closed = msPerPixel * (std::exp2 (std::min (pixels, 60.0)) - 1.0);
        // The larger of the two times wins: first the closing gap, then the pointer's own time
        // once the value has come down to it.
        const double own = std::max (startMs + gapMs - closed, ms);
        return std::clamp (startValue + (own - startMs - gapMs) / msPerUnit, lowest, highest);
    }
    return std::clamp (startValue + (ms - startMs) / msPerUnit, lowest, highest);
}

double TimeDrag::msAt (double value) const noexcept
{
    return startMs + (value - startValue) * msPerUnit;
}

double stretchedSpan (double span, double seconds, double limit, double rate) noexcept
{
    // NaN in the time, the rate or the span fails these tests and returns the span unchanged. A
    // span already at or past the limit is returned as it is, never cut back.
    if (! (seconds > 0.0) || ! (rate > 0.0) || ! (span < limit))
        return span;
    // At rate 1 a full step of 0.1 s multiplies the span by 3^0.1, about 1.116, so 400 ms becomes
    // about 446.
    return std::min (span * std::pow (stretchPerSecond, std::min (seconds, longestStretchStep) * rate), limit);
}
} // namespace koband::envelopePlot
