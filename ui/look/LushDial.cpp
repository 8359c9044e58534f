/*
 * Works out the measures of the rotary dials and draws the modulation marks around them. Sweep
 * positions of 0..1 become angles in angleOf and then points in pointAt; paintModRings builds its
 * arcs and dots from both, on radii taken from a Geometry. paintModRings and paintModTag share the
 * limit of two drawn rings, so changing it in one means changing it in the other. The remaining
 * helpers turn a fill colour into a ramp and a slider's value into number and unit.
 */
#include "ui/look/LushDial.h"

#include <cmath>

#include "ui/look/DialSlider.h"

namespace pelto::lush
{
Geometry Geometry::forSize (float diameter)
{
    Geometry g;
    g.size = diameter;
    g.large = diameter >= 60.0f;
    g.stroke = g.large ? 5.0f : 3.2f;
    // Half the stroke and 1 px come off so that the arc's outer edge stays 1 px inside the square.
    // For a diameter of 60 this gives 30 - 2.5 - 1 = 26.5, and the body 26.5 - 2.5 - 5 = 19.
    g.arcRadius = diameter / 2.0f - g.stroke / 2.0f - 1.0f;
    g.bodyRadius = g.arcRadius - g.stroke / 2.0f - (g.large ? 5.0f : 3.0f);
    return g;
}

float angleOf (float position)
{
    return (juce::jlimit (0.0f, 1.0f, position) * 270.0f - 135.0f) * 0.017453292f;
}

juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius)
{
    // Screen y grows downwards, so the cosine is subtracted: angle 0 lies straight above the
    // centre, +90 degrees to its right.
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Colour rampAt (const HueRamp& ramp, float t)
{
    const bool lower = t < 0.5f;
    const auto from = lower ? ramp.dark : ramp.mid;
    const auto to = lower ? ramp.mid : ramp.light;
    // Stretches each half of t to 0..1: t = 0.25 gives f = 0.5, halfway from dark to mid. t is not
    // clamped, so callers must keep it within 0..1.
    const float f = lower ? 2.0f * t : 2.0f * (t - 0.5f);
    auto channel = [f] (juce::uint8 a, juce::uint8 b)
    {
        return (juce::uint8) (int) ((float) a + ((float) b - (float) a) * f + 0.5f);
    };
    return juce::Colour (channel (from.getRed(), to.getRed()),
                         channel (from.getGreen(), to.getGreen()),
                         channel (from.getBlue(), to.getBlue()));
}

HueRamp rampFor (juce::Colour fill)
{
    static const HueRamp known[] = {
        { juce::Colour (0xFF6C4DFFu), juce::Colour (0xFFA98BFFu), juce::Colour (0xFFD2C4FFu) }, // violet
        { juce::Colour (0xFFFF5F2Eu), juce::Colour (0xFFFF9F43u), juce::Colour (0xFFFFC58Au) }, // orange
        { juce::Colour (0xFFE0307Au), juce::Colour (0xFFFF5FA2u), juce::Colour (0xFFFF9CC6u) }, // pink
        Theme::signature,
        Theme::layerBHue,
        Theme::outputHue,
    };
    // Compares the whole ARGB value, so a known mid colour with a different alpha gets a derived
    // ramp.
    for (const auto& ramp : known)
        if (ramp.mid.getARGB() == fill.getARGB())
            return ramp;

    auto darker = [] (juce::uint8 c) { return (juce::uint8) (int) ((float) c - 0.3f * (float) c + 0.5f); };
    // Adds 45 % of the distance to 255; the 0.5 rounds to nearest. A channel of 200 becomes 225
    // here and 140 in the darker version.
    auto lighter = [] (juce::uint8 c) { return (juce::uint8) (int) ((float) c + 0.45f * (255.0f - (float) c) + 0.5f); };
    return { juce::Colour (darker (fill.getRed()), darker (fill.getGreen()), darker (fill.getBlue())),
             fill,
             juce::Colour (lighter (fill.getRed()), lighter (fill.getGreen()), lighter (fill.getBlue())) };
}

Parts partsOf (juce::Slider& slider)
{
    if (auto* dial = dynamic_cast<DialSlider*> (&slider))
        if (dial->partsFromValue)
            return dial->partsFromValue (slider.getValue());

    const auto text = slider.getTextFromValue (slider.getValue());
    if (text.containsChar (' '))
    {
        // The last word counts as a unit only when it is in the list, case included: "440 Hz" is
        // split, while "Low Pass" stays whole as the number.
        const auto last = text.fromLastOccurrenceOf (" ", false, false);
        static const juce::StringArray units { "s", "%", "Hz", "ms", "dB", "st", "ct", "kHz", "oct", "deg", "bar", "bars" };
        if (units.contains (last, false))
            return { text.upToLastOccurrenceOf (" ", false, false), last };
    }
    return { text, {} };
}

void drawCentredOnBaseline (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baselineY)
{
    juce::GlyphArrangement arrangement;
    arrangement.addCurtailedLineOfText (font, text, 0.0f, baselineY, 1.0e10f, false);
    const auto box = arrangement.getBoundingBox (0, -1, false);
    const float shift = x - (box.getX() + box.getWidth() / 2.0f);
    if (! juce::approximatelyEqual (shift, 0.0f))
        arrangement.moveRangeOfGlyphs (0, -1, shift, 0.0f);
    arrangement.draw (g, juce::AffineTransform());
}

void LushDial::paintModRings (juce::Graphics& g, juce::Point<float> centre, const Geometry& geometry,
                              const std::vector<ModRing>& rings, bool dimmed)
{
    const int count = std::min (2, (int) rings.size());
    for (int i = 0; i < count; ++i)
    {
        const auto& ring = rings[(size_t) i];
        // arcRadius + stroke / 2 equals size / 2 - 1, so the rings run at size / 2 + 2 and size /
        // 2 + 5, outside the dial's square. The caller has to leave room there.
        const float radius = geometry.arcRadius + geometry.stroke / 2.0f + 3.0f + 3.0f * (float) i;
        g.setColour (dimmed ? juce::Colour (0xE65F6670u) : ring.colour.withAlpha ((juce::uint8) 230));

        // Ordering the two ends lets a ring whose "to" lies below its "from" draw the same
        // clockwise arc.
        const float a = angleOf (std::min (ring.from, ring.to));
        const float b = angleOf (std::max (ring.from, ring.to));
        // A range under 0.01 radians, about 0.2 % of the sweep, is too short to show as an arc and
        // gets a 2 px dot instead.
        if (b - a > 0.01f)
        {
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, a, b, true);
            g.strokePath (arc, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
        else
        {
            const auto p = pointAt (centre, a, radius);
            g.fillEllipse (p.x - 1.0f, p.y - 1.0f, 2.0f, 2.0f);
        }

        if (! dimmed && ring.dot >= 0.0f)
        {
            const auto p = pointAt (centre, angleOf (ring.dot), radius);
            juce::Path dot;
            dot.addEllipse (p.x - 2.6f, p.y - 2.6f, 5.2f, 5.2f);
            juce::DropShadow (ring.colour.withAlpha ((juce::uint8) 230), 6, {}).drawForPath (g, dot);
            g.setColour (ring.colour);
            g.fillPath (dot);
        }
    }
}

void LushDial::paintModTag (juce::Graphics& g, juce::Point<float> centre, const Geometry& geometry, int ringCount,
                            bool dimmed, const juce::Font& font)
{
    if (ringCount < 3)
        return;
    g.setColour (juce::Colour (dimmed ? 0xFF949DABu : 0xFFC3C9D2u));
    // ringCount includes the two drawn rings: 5 rings show "+3".
    drawCentredOnBaseline (g, font, "+" + juce::String (ringCount - 2), centre.x, centre.y + geometry.size / 2.0f + 1.0f);
}
} // namespace pelto::lush
