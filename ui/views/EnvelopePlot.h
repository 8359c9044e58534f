#pragma once

#include <juce_graphics/juce_graphics.h>
#include <array>
#include <functional>
#include <vector>

// The layout decisions of an envelope pane, apart from its drawing: where the plot lies, how times and levels
// map to pixels, which waveform bin a time reads, and where each handle's value pill goes.
namespace koband::envelopePlot
{
// The measures of one paint of a pane w x h showing spanMs across the plot.
struct Geometry
{
    float width = 0.0f, height = 0.0f;
    float axisH = 0.0f;   // time axis strip at the bottom
    float headerH = 0.0f; // header strip at the top
    juce::Rectangle<float> plot;
    float cy = 0.0f;      // the centre line
    float spanMs = 400.0f;

    static Geometry make (float w, float h, float spanMs);

    float xAt (double ms) const noexcept;
    float upperY (float level) const noexcept; // the envelope rises from the centre line...
    float lowerY (float level) const noexcept; // ...and is mirrored below it
    // Time at a horizontal position, for positions inside the plot.
    double msAt (float x) const noexcept;
    // The area a pill may take: the plot, reaching 6 px up into the header.
    juce::Rectangle<float> pillArea() const noexcept;
};

// The waveform bin holding a time (0.225 ms per bin, clamped to the 12000 bins).
int binAt (double ms) noexcept;

constexpr float pillHeight = 22.0f;

// Where a pill of width w may go beside a handle at p, in order of preference: above right, below right,
// beside right, the same three on the left, then further right.
std::array<juce::Rectangle<float>, 12> pillCandidates (juce::Point<float> p, float w);

// True when a pill does not overlap the drawing: clear of the waveform and the envelope above or below.
using ClearsDrawing = std::function<bool (juce::Rectangle<float>)>;

// The chosen pill: the first candidate inside the area that overlaps nothing occupied and clears the drawing;
// else the first inside that overlaps nothing; else the first candidate pushed into the area. The candidates
// that lie above or below the area are tried again moved to its edge, after all the others.
juce::Rectangle<float> placePill (juce::Point<float> handle, float w, juce::Rectangle<float> area,
                                  const std::vector<juce::Rectangle<float>>& occupied, const ClearsDrawing& clears);

// The leader from a handle to its pill: {start, end}, or nothing (start == end) when the pill is within 27 px.
juce::Line<float> pillLeader (juce::Point<float> handle, juce::Rectangle<float> pill);

// The width of a pill holding a title, a number and an optional unit, from their measured text widths.
float pillWidth (float titleWidth, float numberWidth, float unitWidth, bool hasUnit) noexcept;

// A handle's time parameter under a drag. The value moves by the time that the handle's position moves on the
// axis, counted from the press, so that no drag makes it jump: not even one whose value the handle is not drawn
// at (a Length past the sample's end, where it is drawn at the end, or past the axis, drawn at its edge). Such a
// handle taken left first closes the gap between where it is drawn and its value's own time: the first pixel
// takes off one pixel's worth, each further pixel twice what the one before took off, until the value's time
// meets the pointer, which the handle then follows (some 13 pixels for a 3 s Length on an 80 ms sample).
struct TimeDrag
{
    double startValue = 0.0; // the parameter's value at the press
    double startMs = 0.0;    // the time on the axis at the handle's position at the press
    double gapMs = 0.0;      // how far the value's own time lies beyond that position (0 for a handle drawn at it)
    double msPerUnit = 1.0;  // how far the handle moves on the axis for one unit of the value
    double msPerPixel = 1.0; // one pixel's worth of time on the axis
    double lowest = 0.0, highest = 0.0; // the parameter's range

    // The value with the handle at a time on the axis, kept in the range.
    double valueAt (double ms) const noexcept;
    // The time on the axis at which the handle stands for a value.
    double msAt (double value) const noexcept;
};

// While the pointer is held at or past the plot's right edge, the axis stretches by this factor a second, so a
// handle held at the edge grows its value by the same share in every moment, whatever the span (a tenth of a
// second at the most counts for one step, so that a stalled message loop does not make it leap).
constexpr double stretchPerSecond = 3.0;
constexpr double longestStretchStep = 0.1;
// The span after `seconds` more of holding: grown up to `limit`, never shrunk. `rate` scales the steady rate: 1,
// or the drag's fine factor, so that a fine drag grows its value by that share of the usual one in every moment.
double stretchedSpan (double span, double seconds, double limit, double rate = 1.0) noexcept;
} // namespace koband::envelopePlot
