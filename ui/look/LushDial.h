#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/Theme.h"
#include "ui/look/ValueText.h"

// The measures and shared drawing helpers of the rotary dials: the 270 degree sweep, the hue ramps of the
// value arc, number-and-unit text of a slider and the modulation overlay.
namespace pelto::lush
{
struct Geometry
{
    float size = 0.0f;       // side of the dial's square, D
    float stroke = 3.2f;     // arc stroke width
    float arcRadius = 0.0f;  // radius of the track and value arcs
    float bodyRadius = 0.0f; // radius of the body
    bool large = false;      // D >= 60: thicker arc, value text inside the body

    static Geometry forSize (float diameter);
};

struct ModRing
{
    juce::Colour colour;
    float from = 0.0f; // positions 0..1 on the sweep
    float to = 0.0f;
    float dot = -1.0f; // negative: no dot
};

// The angle of a sweep position (clamped to 0..1): -135 degrees at 0, straight up at 0.5, +135 at 1,
// clockwise from 12 o'clock in radians.
float angleOf (float position);

// The point at an angle and radius from a centre.
juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius);

// The colour of a ramp at t (0 dark, 0.5 mid, 1 light), opaque.
juce::Colour rampAt (const HueRamp& ramp, float t);

// The ramp of a dial's fill colour: one of the six known hues when the fill is a known mid colour, else a ramp
// derived from the fill.
HueRamp rampFor (juce::Colour fill);

// A slider's value as number and unit.
Parts partsOf (juce::Slider& slider);

// Draws a one-line text whose inked glyphs are centred on x, sitting on the baseline, in the Graphics' colour.
void drawCentredOnBaseline (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY);

struct LushDial
{
    // At most two rings outside the arc.
    static void paintModRings (juce::Graphics& g, juce::Point<float> centre, const Geometry& geometry,
                               const std::vector<ModRing>& rings, bool dimmed);

    // "+n" under the dial for the rings beyond the two that are drawn; nothing for fewer than three.
    static void paintModTag (juce::Graphics& g, juce::Point<float> centre, const Geometry& geometry, int ringCount,
                             bool dimmed, const juce::Font& font);
};
} // namespace pelto::lush
