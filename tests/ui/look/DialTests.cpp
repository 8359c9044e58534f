/*
 * Paints rotary dials into in-memory images and compares chosen pixels and ink bounds with
 * expected values, next to direct checks of radii, angles, colour ramps, text parts and hit areas.
 * Many tests go through DialFixture, which sets a value and calls the look and feel itself; onArc
 * then turns a dial position back into a pixel to read. Both sides use the same Geometry and
 * angleOf, so the tests that pin those numbers carry the pixel tests. A fixture keeps its dial
 * settings between paints, so the order of steps inside a test matters.
 */
#include <gtest/gtest.h>

#include "ui/look/Controls.h"
#include "ui/look/DialSlider.h"
#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"
#include "tests/ui/look/PixelProbe.h"

using namespace lookprobe;
using pelto::lush::angleOf;
using pelto::lush::Geometry;
using pelto::lush::pointAt;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
const juce::Point<float> centre { 50.0f, 50.0f };

// The range 0..1 makes value and position the same number, so a test can paint 0.3 and probe
// around 0.3. The look and feel is never installed on the dial; paint calls it directly. Fields
// changed on the dial stay in force for later paints of the same fixture.
struct DialFixture
{
    KobandLookAndFeel laf;
    pelto::lush::DialSlider dial;

    DialFixture (int diameter, juce::Colour hue = Theme::accent)
    {
        dial.diameter = diameter;
        dial.setRange (0.0, 1.0);
        dial.setBounds (0, 0, 100, 100);
        dial.setColour (juce::Slider::rotarySliderFillColourId, hue);
    }

    // Sets the value without notifying listeners, then draws on a fresh canvas. Both angle
    // arguments are zero, so the arc and pointer angles the probes expect must come from the
    // position, not from these arguments.
    juce::Image paint (double value, juce::Colour background = juce::Colours::black)
    {
        dial.setValue (value, juce::dontSendNotification);
        auto image = canvas (100, 100, background);
        juce::Graphics g (image);
        laf.drawRotarySlider (g, 0, 0, 100, 100, (float) dial.valueToProportionOfLength (dial.getValue()),
                              0.0f, 0.0f, dial);
        return image;
    }
};

// Reads the pixel on the centre line of the arc's stroke. The geometry is worked out again here,
// so diameter must be the one the image was painted with. A positive offset moves outwards: 21.4 +
// 4 = 25.4 px for a 48 px dial, past the stroke's outer edge at 23.
juce::Colour onArc (const juce::Image& image, float diameter, float position, float radiusOffset = 0.0f)
{
    const auto geometry = Geometry::forSize (diameter);
    return at (image, pointAt (centre, angleOf (position), geometry.arcRadius + radiusOffset));
}
} // namespace

TEST (Dial, GeometryBySize)
{
    // The arc keeps half its stroke and 1 px more inside the diameter: 48 / 2 - 1.6 - 1 = 21.4,
    // and 64 / 2 - 2.5 - 1 = 28.5 below.
    const auto small = Geometry::forSize (48.0f);
    EXPECT_FLOAT_EQ (small.stroke, 3.2f);
    EXPECT_FLOAT_EQ (small.arcRadius, 21.4f);
    EXPECT_FLOAT_EQ (small.bodyRadius, 16.8f);
    EXPECT_FALSE (small.large);

    const auto large = Geometry::forSize (64.0f);
    EXPECT_FLOAT_EQ (large.stroke, 5.0f);
    EXPECT_FLOAT_EQ (large.arcRadius, 28.5f);
    EXPECT_FLOAT_EQ (large.bodyRadius, 21.0f);
    EXPECT_TRUE (large.large);
    EXPECT_TRUE (Geometry::forSize (60.0f).large);
    EXPECT_FALSE (Geometry::forSize (59.9f).large);

    // The sweep is 270 degrees with its middle at the top, and positions outside 0..1 are clamped,
    // so -2 gives the same angle as 0. Angle 0 points straight up, which puts 10 px from (50, 50)
    // at (50, 40).
    EXPECT_NEAR (angleOf (0.0f), -0.75f * pi, 1e-6f);
    EXPECT_NEAR (angleOf (0.5f), 0.0f, 1e-6f);
    EXPECT_NEAR (angleOf (1.0f), 0.75f * pi, 1e-6f);
    EXPECT_NEAR (angleOf (-2.0f), -0.75f * pi, 1e-6f);
    EXPECT_NEAR (angleOf (3.0f), 0.75f * pi, 1e-6f);
    const auto top = pointAt (centre, 0.0f, 10.0f);
    EXPECT_FLOAT_EQ (top.x, 50.0f);
    EXPECT_FLOAT_EQ (top.y, 40.0f);
}

TEST (Dial, RampsByHue)
{
    using pelto::lush::rampAt;
    using pelto::lush::rampFor;

    // A colour equal to a known ramp's mid colour gets that ramp. Other colours get a darker and a
    // lighter shade around themselves, as the grey below shows.
    const auto signature = rampFor (juce::Colour (0xFF54D6FFu));
    EXPECT_EQ (signature.dark, Theme::signature.dark);
    EXPECT_EQ (signature.light, Theme::signature.light);
    EXPECT_EQ (rampFor (juce::Colour (0xFFA98BFFu)).dark.getARGB(), 0xFF6C4DFFu);
    EXPECT_EQ (rampFor (juce::Colour (0xFFFF9F43u)).light.getARGB(), 0xFFFFC58Au);
    EXPECT_EQ (rampFor (juce::Colour (0xFFFF5FA2u)).dark.getARGB(), 0xFFE0307Au);
    EXPECT_EQ (rampFor (Theme::layerB).dark, Theme::layerBHue.dark);
    EXPECT_EQ (rampFor (Theme::outHue).light, Theme::outputHue.light);

    const auto grey = rampFor (juce::Colour (0xFF808080u));
    EXPECT_EQ (grey.dark.getARGB(), 0xFF5A5A5Au);
    EXPECT_EQ (grey.mid.getARGB(), 0xFF808080u);
    EXPECT_EQ (grey.light.getARGB(), 0xFFB9B9B9u);
    // A known mid colour with another alpha is not a known hue.
    EXPECT_NE (rampFor (juce::Colour (0x8054D6FFu)).dark, Theme::signature.dark);

    EXPECT_EQ (rampAt (Theme::signature, 0.0f), Theme::signature.dark);
    EXPECT_EQ (rampAt (Theme::signature, 0.5f), Theme::signature.mid);
    EXPECT_EQ (rampAt (Theme::signature, 1.0f), Theme::signature.light);
    // The value arc uses the ramp from 0.3 upwards. The middle of the first of 18 steps is at 0.5
    // / 18, which gives 0.3 + 0.7 * 0.0278 = 0.319; the last gives 0.981. The next test expects
    // the same two colours on a painted arc, so both must change together.
    EXPECT_EQ (rampAt (Theme::signature, 0.3f + 0.7f * 0.5f / 18.0f).getARGB(), 0xFF47BBFFu);
    EXPECT_EQ (rampAt (Theme::signature, 0.3f + 0.7f * 17.5f / 18.0f).getARGB(), 0xFFA3EBFFu);
}

TEST (Dial, ValueArcRunsFromDarkAtTheOriginToLightAtTheValue)
{
    DialFixture f (48);
    const auto full = f.paint (1.0);
    EXPECT_COLOUR_NEAR (onArc (full, 48, 0.5f / 18.0f), juce::Colour (0xFF47BBFFu), 3);
    EXPECT_COLOUR_NEAR (onArc (full, 48, 17.5f / 18.0f), juce::Colour (0xFFA3EBFFu), 3);

    const auto part = f.paint (0.3);
    EXPECT_COLOUR_NEAR (onArc (part, 48, 0.9f), Theme::lineTrack, 1);
    EXPECT_GT (brightness (onArc (part, 48, 0.28f)), brightness (onArc (part, 48, 0.02f)));

    // A bipolar dial draws from the top: value 0.25 lights -67.5..0 degrees, brightest at the value end.
    f.dial.arcOrigin = 0.5f;
    const auto bipolar = f.paint (0.25);
    // 0.2778 and 0.4722 lie 0.0278 inside the two ends of the lit span 0.25..0.5. The probes at
    // 0.6111 and 0.1667 lie outside it, one on each side, and must show bare track.
    EXPECT_GT (brightness (onArc (bipolar, 48, 0.2778f)), brightness (onArc (bipolar, 48, 0.4722f)) + 30);
    EXPECT_COLOUR_NEAR (onArc (bipolar, 48, 0.6111f), Theme::lineTrack, 1);
    EXPECT_COLOUR_NEAR (onArc (bipolar, 48, 1.0f / 6.0f), Theme::lineTrack, 1);
    EXPECT_GT (onArc (bipolar, 48, 0.375f).getBlue(), 0xE0);
}

TEST (Dial, NoArcOrGlowWithinHalfADegreeOfTheOrigin)
{
    DialFixture f (48);
    // Half a degree of the 270 degree sweep is a position of about 0.00185, so 0.001 falls below
    // the limit and 0.01 further down falls above it.
    const auto still = f.paint (0.001); // 0.27 degrees
    EXPECT_COLOUR_NEAR (onArc (still, 48, 0.0f), Theme::lineTrack, 1);
    EXPECT_EQ (onArc (still, 48, 0.0f, 4.0f), juce::Colours::black);
    EXPECT_COLOUR_NEAR (at (still, pointAt (centre, angleOf (0.001f), 10.0f)), Theme::ink1, 40); // pointer still drawn

    const auto moved = f.paint (0.01); // 2.7 degrees
    EXPECT_GT (onArc (moved, 48, 0.0f, 4.0f).getBlue(), 5);
}

TEST (Dial, GlowPointerAndDimming)
{
    DialFixture f (48);
    // Half the stroke is 1.6 px, so this probe sits 2 px outside the arc's edge, where only the
    // glow can light a pixel.
    const auto glowProbe = Geometry::forSize (48).stroke / 2.0f + 2.0f;

    const auto lit = f.paint (1.0);
    EXPECT_GT (onArc (lit, 48, 0.5f, glowProbe).getBlue(), 10);

    const auto upright = f.paint (0.5);
    EXPECT_COLOUR_NEAR (upright.getPixelAt (49, 40), Theme::ink1, 3);
    EXPECT_COLOUR_NEAR (upright.getPixelAt (50, 40), Theme::ink1, 3);

    f.dial.dimmed = true;
    const auto dimmed = f.paint (0.5);
    EXPECT_COLOUR_NEAR (onArc (dimmed, 48, 0.25f), Theme::offArc, 2);
    EXPECT_EQ (onArc (dimmed, 48, 0.25f, glowProbe), juce::Colours::black);
    EXPECT_COLOUR_NEAR (dimmed.getPixelAt (49, 40), Theme::ink3, 3);

    // A disabled dial looks the same as a dimmed one.
    f.dial.dimmed = false;
    f.dial.setEnabled (false);
    // dimmed is cleared first so that the disabled state alone has to produce the look. Both
    // paints use 0.5, since another value would move the arc and break the pixel-by-pixel
    // comparison.
    const auto disabled = f.paint (0.5);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (disabled.getPixelAt (x, y), dimmed.getPixelAt (x, y)) << x << "," << y;
}

TEST (Dial, HoverWidensTheGlowAndLightsTheBody)
{
    KobandLookAndFeel laf;
    // Fills in a DialLook by hand, because hover is a plain field there and needs no mouse. The
    // square of 48 px at (26, 26) is centred on (50, 50). Position 1 lights the arc past the top
    // and turns the pointer to the lower right, away from the body pixel probed below.
    auto paint = [&] (bool hover)
    {
        KobandLookAndFeel::DialLook look;
        look.square = { 26.0f, 26.0f, 48.0f, 48.0f };
        look.position = 1.0f;
        look.hover = hover;
        look.fill = Theme::accent;
        auto image = canvas (100, 100);
        juce::Graphics g (image);
        laf.paintDial (g, look);
        return image;
    };
    const auto rest = paint (false);
    const auto hover = paint (true);
    const float r = Geometry::forSize (48).bodyRadius;

    const auto glowPoint = pointAt (centre, 0.0f, Geometry::forSize (48).arcRadius + 5.0f);
    EXPECT_GT (at (hover, glowPoint).getBlue(), at (rest, glowPoint).getBlue() + 3);
    const juce::Point<float> bodyTop { 50.0f, 50.0f - 0.44f * r }; // the body gradient's centre
    // The probe is 0.44 * 16.8 = 7.4 px above the centre. Hover lifts the red channel there from
    // 0x2A to 0x39, 42 to 57, so a limit of 8 per channel leaves room.
    EXPECT_GT (brightness (at (hover, bodyTop)), brightness (at (rest, bodyTop)) + 3 * 8);
    EXPECT_COLOUR_NEAR (at (rest, bodyTop), juce::Colour (0xFF2A2E37u), 3);
    EXPECT_COLOUR_NEAR (at (hover, bodyTop), juce::Colour (0xFF393D45u), 3);
}

TEST (Dial, LargeDialsShowValueAndUnit)
{
    // The parts ignore the value, so the value only moves the arc and pointer, never the text. A
    // new fixture per call keeps one case's diameter and dimming out of the next.
    auto measure = [] (int diameter, pelto::lush::Parts parts, double value = 0.5, bool dimmed = false)
    {
        DialFixture f (diameter);
        f.dial.dimmed = dimmed;
        f.dial.partsFromValue = [parts] (double) { return parts; };
        return f.paint (value); // 0.5: the pointer stands above the text
    };

    // The number sits on the baseline cy + 3, centred; the upper-case unit on cy + 16 in tertiary ink.
    const auto big = measure (64, { "440", "Hz" });
    const auto numberBand = juce::Rectangle<int> (22, 38, 56, 20);
    const auto number = boundsWhere (big, numberBand, greyInk (0x80));
    ASSERT_FALSE (number.isEmpty());
    EXPECT_NEAR ((float) number.getX() + (float) number.getWidth() / 2.0f, 50.0f, 1.0f);
    // With cy = 50 the baseline is y = 53. Digits have no descenders and getBottom is the first
    // row after the ink, so 53 is expected, with 1 px of play each way.
    EXPECT_LE (number.getBottom(), 54);
    EXPECT_GE (number.getBottom(), 52);
    EXPECT_COLOUR_NEAR (brightest (big, numberBand), Theme::ink1, 12);

    const auto unitBand = juce::Rectangle<int> (36, 57, 28, 12);
    const auto unit = boundsWhere (big, unitBand, greyInk (0x40));
    ASSERT_FALSE (unit.isEmpty());
    EXPECT_NEAR ((float) unit.getX() + (float) unit.getWidth() / 2.0f, 50.0f, 1.0f);
    EXPECT_LE (unit.getBottom(), 67);
    EXPECT_NEAR ((float) unit.getWidth(), pelto::controls::textWidth (Fonts::forRole (pelto::tokens::type::unit).withExtraKerningFactor (0.06f), "HZ"), 2.0f);
    EXPECT_LT (brightness (brightest (big, unitBand)), brightness (Theme::ink3) + 12);

    // Without a unit the number sits 2.5 px lower.
    const auto alone = boundsWhere (measure (64, { "440", {} }), numberBand, greyInk (0x80));
    EXPECT_GE (alone.getBottom() - number.getBottom(), 2);
    EXPECT_LE (alone.getBottom() - number.getBottom(), 3);

    // Dimmed: the number in tertiary ink.
    EXPECT_COLOUR_NEAR (brightest (measure (64, { "440", "Hz" }, 0.5, true), numberBand), Theme::ink3, 12);

    // A small dial has no text.
    const auto small = measure (48, { "440", "Hz" }, 1.0);
    EXPECT_TRUE (boundsWhere (small, { 38, 40, 24, 12 }, greyInk (0x40)).isEmpty());

    // A number wider than 1.7 x the body radius is shrunk or fitted into that width.
    const auto wide = boundsWhere (measure (64, { "-88888.888", "ms" }), numberBand, greyInk (0x80));
    // 1.7 * 21 = 35.7 px, so the ink must stay within about 32.2..67.9, give or take 1 px. The
    // lower limit of 0.6, about 21.4 px, catches text that was shrunk or cut too far.
    const float maxWidth = 1.7f * Geometry::forSize (64).bodyRadius;
    ASSERT_FALSE (wide.isEmpty());
    EXPECT_GE ((float) wide.getX(), 50.0f - maxWidth / 2.0f - 1.0f);
    EXPECT_LE ((float) wide.getRight(), 50.0f + maxWidth / 2.0f + 1.0f);
    EXPECT_GT ((float) wide.getWidth(), maxWidth * 0.6f);
}

TEST (Dial, ShadowIsCachedPerSize)
{
    DialFixture f (48);
    const auto grey = juce::Colour (0xFF808080u);
    const auto first = f.paint (0.5, grey);
    f.paint (0.2, grey);
    // A second value at the same diameter must add no entry. This has to be an ASSERT, because the
    // next lines dereference begin(), which an empty map does not allow.
    ASSERT_EQ (f.laf.shadowCache().size(), 1u);
    EXPECT_EQ (f.laf.shadowCache().begin()->first, 134);
    EXPECT_EQ (f.laf.shadowCache().begin()->second.getWidth(), 58);

    // The shadow sits below the body.
    const float r = Geometry::forSize (48).bodyRadius;
    // The background is grey because a shadow cannot darken black. The probe is 2 px below the
    // body, at about y = 68.8, still well inside the arc's radius.
    EXPECT_LT (brightness (at (first, { 50.0f, 50.0f + r + 2.0f })), brightness (grey) - 3 * 10);

    f.dial.diameter = 64;
    f.paint (0.5, grey);
    ASSERT_EQ (f.laf.shadowCache().size(), 2u);
    EXPECT_EQ (f.laf.shadowCache().count (169), 1u);
    EXPECT_EQ (f.laf.shadowCache().at (169).getWidth(), 78);
}

TEST (Dial, SizeComesFromTheDiameterAndMayOverflow)
{
    DialFixture f (80);
    auto image = canvas (100, 100);
    {
        juce::Graphics g (image);
        f.laf.drawRotarySlider (g, 20, 20, 60, 60, 0.0f, 0.0f, 0.0f, f.dial);
    }
    // Arc radius 80/2 - 2.5 - 1 = 36.5 around (50, 50): the track's top lies outside the 60 px bounds.
    EXPECT_COLOUR_NEAR (image.getPixelAt (50, 13), Theme::lineTrack, 1);

    // A plain slider fits its bounds.
    juce::Slider plain (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    plain.setColour (juce::Slider::rotarySliderFillColourId, Theme::accent);
    auto fitted = canvas (100, 100);
    {
        juce::Graphics g (fitted);
        f.laf.drawRotarySlider (g, 0, 0, 100, 48, 0.0f, 0.0f, 0.0f, plain);
    }
    // The shorter side sets the diameter, so the arc radius is 21.4 and 24 - 21.4 = 2.6 puts the
    // top of the track in row 2.
    EXPECT_COLOUR_NEAR (fitted.getPixelAt (50, 2), Theme::lineTrack, 1); // 48 px dial centred at (50, 24)
}

TEST (Dial, PartsOfASlider)
{
    // Only a suffix spelt exactly like a known unit is split off. "10 HZ" and "Low Cut" therefore
    // stay whole, and their unit is empty.
    const std::tuple<const char*, const char*, const char*> texts[] = {
        { "440 Hz", "440", "Hz" },     { "-6.0 dB", "-6.0", "dB" }, { "3 bars", "3", "bars" },
        { "1.23 s", "1.23", "s" },     { "12.5 kHz", "12.5", "kHz" }, { "Low Cut", "Low Cut", "" },
        { "12", "12", "" },            { "10 HZ", "10 HZ", "" },     { "5 %", "5", "%" },
    };
    juce::Slider slider;
    for (const auto& [text, number, unit] : texts)
    {
        const juce::String t (text);
        slider.textFromValueFunction = [t] (double) { return t; };
        const auto parts = pelto::lush::partsOf (slider);
        EXPECT_EQ (parts.number, number) << text;
        EXPECT_EQ (parts.unit, unit) << text;
    }

    pelto::lush::DialSlider dial;
    dial.textFromValueFunction = [] (double) { return juce::String ("ignored"); };
    dial.partsFromValue = [] (double v) { return pelto::lush::Parts { juce::String (v, 1), "st" }; };
    dial.setRange (0.0, 10.0);
    dial.setValue (2.0, juce::dontSendNotification);
    EXPECT_EQ (pelto::lush::partsOf (dial).number, "2.0");
    EXPECT_EQ (pelto::lush::partsOf (dial).unit, "st");
}

TEST (Dial, TextCentredOnItsBaseline)
{
    auto image = canvas (100, 60);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        pelto::lush::drawCentredOnBaseline (g, Fonts::forRole (pelto::tokens::type::valueLg, 20.0f), "Hz", 50.0f, 40.0f);
    }
    const auto ink = inkBounds (image, juce::Colours::black, 40);
    ASSERT_FALSE (ink.isEmpty());
    EXPECT_NEAR ((float) ink.getX() + (float) ink.getWidth() / 2.0f, 50.0f, 1.0f);
    EXPECT_LE (ink.getBottom(), 41);
    EXPECT_GE (ink.getBottom(), 38);
}

TEST (Dial, ModulationOverlay)
{
    const auto geometry = Geometry::forSize (48.0f);
    // The values are the colour, the start and end positions of the arc, and the position of a
    // dot, where -1 means no dot.
    const pelto::lush::ModRing red { juce::Colours::red, 0.0f, 1.0f, -1.0f };
    const pelto::lush::ModRing green { juce::Colours::lime, 0.0f, 1.0f, -1.0f };
    const pelto::lush::ModRing blue { juce::Colours::blue, 0.0f, 1.0f, -1.0f };

    auto rings = [&] (std::vector<pelto::lush::ModRing> list, bool dimmed)
    {
        auto image = canvas (100, 100);
        juce::Graphics g (image);
        pelto::lush::LushDial::paintModRings (g, centre, geometry, list, dimmed);
        return image;
    };
    // Radii 26, 29 and (not drawn) 32 at the top of the dial.
    const auto three = rings ({ red, green, blue }, false);
    EXPECT_COLOUR_NEAR (three.getPixelAt (50, 24), juce::Colour (230, 0, 0), 2); // alpha 230 over black
    EXPECT_GT (three.getPixelAt (50, 21).getGreen(), 200);
    EXPECT_EQ (three.getPixelAt (50, 18), juce::Colours::black);

    const auto dimmed = rings ({ red }, true);
    EXPECT_COLOUR_NEAR (dimmed.getPixelAt (50, 24), juce::Colours::black.overlaidWith (juce::Colour (0xE65F6670u)), 2);

    // A ring of no length is a small dot; a dot marks a position.
    const auto point = rings ({ { juce::Colours::red, 0.5f, 0.5f, -1.0f } }, false);
    EXPECT_GT (point.getPixelAt (50, 23).getRed(), 100);
    // This pixel is also on the ring's radius, since 10 px across and 24 px up make 26 px. It
    // shows that the dot does not spread along the ring.
    EXPECT_EQ (point.getPixelAt (40, 26), juce::Colours::black);
    const auto dotted = rings ({ { juce::Colours::red, 0.0f, 0.1f, 0.5f } }, false);
    // The arc ends at 0.1, far from the top, so only the dot is read here. It is opaque, unlike
    // the ring with its alpha of 230.
    EXPECT_EQ (dotted.getPixelAt (50, 24), juce::Colours::red);

    // The tag counts the rings beyond two.
    const auto font = Fonts::forRole (pelto::tokens::type::value, 11.0f);
    auto tag = [&] (int ringCount)
    {
        auto image = canvas (100, 100);
        juce::Graphics g (image);
        pelto::lush::LushDial::paintModTag (g, centre, geometry, ringCount, false, font);
        return image;
    };
    EXPECT_TRUE (inkBounds (tag (2), juce::Colours::black).isEmpty());
    const auto five = inkBounds (tag (5), juce::Colours::black, 40);
    ASSERT_FALSE (five.isEmpty());
    EXPECT_NEAR ((float) five.getWidth(), pelto::controls::textWidth (font, "+3"), 2.0f);
    EXPECT_LE (five.getBottom(), 76);
}

TEST (Dial, DialSliderDefaultsAndHitArea)
{
    pelto::lush::DialSlider dial;
    EXPECT_EQ (dial.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (dial.getTextBoxPosition(), juce::Slider::NoTextBox);
    const auto rotary = dial.getRotaryParameters();
    // These are the angles angleOf gives plus a full turn, -0.75 pi + 2 pi = 1.25 pi, because JUCE
    // asserts that rotary angles are not negative.
    EXPECT_FLOAT_EQ (rotary.startAngleRadians, 1.25f * pi);
    EXPECT_FLOAT_EQ (rotary.endAngleRadians, 2.75f * pi);
    EXPECT_TRUE (rotary.stopAtEnd);
    EXPECT_EQ (dial.getMouseDragSensitivity(), 280);
    EXPECT_EQ (dial.diameter, 0);
    EXPECT_FALSE (dial.dimmed);
    EXPECT_FLOAT_EQ (dial.arcOrigin, 0.0f);
    EXPECT_FALSE ((bool) dial.partsFromValue);
    EXPECT_FALSE (dial.popupClick);
    EXPECT_FALSE (dial.fineDrag);

    // Only the centred square of the dial's diameter answers clicks.
    dial.setBounds (0, 0, 54, 54);
    EXPECT_TRUE (dial.hitTest (2, 2));
    dial.diameter = 42;
    // (54 - 42) / 2 = 6, so the square covers pixels 6 to 47 on both axes. Each pair of probes
    // straddles one of its edges.
    const std::pair<juce::Point<int>, bool> probes[] = {
        { { 5, 30 }, false }, { { 6, 30 }, true }, { { 47, 30 }, true }, { { 48, 30 }, false },
        { { 30, 5 }, false }, { { 30, 6 }, true }, { { 30, 47 }, true }, { { 30, 48 }, false },
    };
    for (const auto& [p, inside] : probes)
        EXPECT_EQ (dial.hitTest (p.x, p.y), inside) << p.toString();
}
