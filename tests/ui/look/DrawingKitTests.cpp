/*
 * Draws the basic control faces, fields, pills, segments, glow and glass panel into in-memory
 * images and compares pixels with theme colours or worked-out blends. The tests share only
 * constants and helpers, and each makes its own canvases, so they do not depend on their order.
 * The segment tests build on one another in meaning: the first pins the rectangles from
 * segmentBounds, and the others take those rectangles to place their probes for hits and painting.
 * Probe points are chosen to miss outlines, hairlines and glyphs unless one of these is what is
 * being checked.
 */
#include <gtest/gtest.h>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "tests/ui/look/PixelProbe.h"

using pelto::controls::SegmentStyle;
using pelto::controls::State;
using namespace lookprobe;

namespace
{
const juce::Colour black = juce::Colours::black;
// The fields are hover, down and enabled, in that order.
constexpr State resting { false, false, true };

juce::Font bigText() { return Fonts::forRole (pelto::tokens::type::title, 20.0f); }
} // namespace

TEST (DrawingKit, RaisedFaceColoursFollowTheState)
{
    struct Row
    {
        State state;
        juce::uint32 top, bottom;
    };
    // Hover and pressed combine: hover lifts the top red channel from 0x1B to 0x27 (27 to 39), and
    // pressing then takes it to 0x23 (35). Pressing alone goes from 27 to 24. Both rows with
    // enabled false must equal the resting row, whatever the other two flags say.
    const Row rows[] = {
        { { false, false, true }, 0xFF1B1E24u, 0xFF15171Cu },
        { { true, false, true }, 0xFF272A30u, 0xFF222428u },
        { { true, false, false }, 0xFF1B1E24u, 0xFF15171Cu }, // hover needs enabled
        { { false, true, true }, 0xFF181B20u, 0xFF131419u },  // pressed darkens without hover
        { { true, true, true }, 0xFF23262Bu, 0xFF1E2024u },
        { { true, true, false }, 0xFF1B1E24u, 0xFF15171Cu },
    };
    for (const auto& r : rows)
    {
        const auto [top, bottom] = pelto::controls::raisedColours (r.state);
        EXPECT_EQ (top.getARGB(), r.top) << r.state.hover << r.state.down << r.state.enabled;
        EXPECT_EQ (bottom.getARGB(), r.bottom) << r.state.hover << r.state.down << r.state.enabled;

        // The painted face runs from the top colour to the bottom colour.
        auto image = canvas (80, 40);
        juce::Graphics g (image);
        pelto::controls::paintRaised (g, { 0.0f, 0.0f, 80.0f, 40.0f }, r.state, juce::Colours::transparentBlack);
        // The channels differ by at most 8 between top and bottom, so three rows into a 40 px face
        // the gradient has moved by less than one level. That allows a tolerance of 1 while
        // staying clear of the hairline.
        EXPECT_COLOUR_NEAR (image.getPixelAt (40, 3), juce::Colour (r.top), 1);
        EXPECT_COLOUR_NEAR (image.getPixelAt (40, 37), juce::Colour (r.bottom), 1);
    }
}

TEST (DrawingKit, RaisedFaceHairlineAndOutline)
{
    auto wide = canvas (80, 40);
    {
        juce::Graphics g (wide);
        pelto::controls::paintRaised (g, { 0.0f, 0.0f, 80.0f, 40.0f }, resting, juce::Colours::red);
    }
    // A hairline of white at alpha 13 one pixel below the top edge, between the corners.
    EXPECT_GE (brightness (wide.getPixelAt (40, 1)) - brightness (wide.getPixelAt (40, 2)), 3 * 9);
    // White at alpha 13 over a red channel of 27 adds about (255 - 27) * 13 / 255 = 11.6, so a
    // step of 9 per channel leaves a little room. x = 8 checks that the line already runs this
    // close to the corner.
    EXPECT_GE (brightness (wide.getPixelAt (8, 1)) - brightness (wide.getPixelAt (8, 2)), 3 * 9);
    // The outline is a 1 px stroke on the edge in the colour given.
    EXPECT_GT (wide.getPixelAt (0, 20).getRed(), 200);
    EXPECT_LT (wide.getPixelAt (1, 20).getRed(), 60);
    EXPECT_LT (wide.getPixelAt (40, 20).getRed(), 40);

    // No hairline when the control is 14 px wide or less.
    auto narrow = canvas (14, 40);
    {
        juce::Graphics g (narrow);
        pelto::controls::paintRaised (g, { 0.0f, 0.0f, 14.0f, 40.0f }, resting, juce::Colours::transparentBlack);
    }
    for (int x = 0; x < 14; ++x)
        EXPECT_LE (brightness (narrow.getPixelAt (x, 1)) - brightness (narrow.getPixelAt (x, 3)), 3) << x;

    // Degenerate bounds draw without trouble.
    auto tiny = canvas (4, 4);
    juce::Graphics g (tiny);
    // With no height and half a pixel of width there is nothing to compare; the test passes if the
    // call returns.
    pelto::controls::paintRaised (g, { 1.0f, 1.0f, 0.5f, 0.0f }, resting, juce::Colours::white);
}

TEST (DrawingKit, ChoiceFieldDrawsTriangleAndTextByState)
{
    const juce::Rectangle<float> bounds { 0.0f, 0.0f, 120.0f, 28.0f };
    for (bool enabled : { true, false })
    {
        auto image = canvas (120, 28);
        juce::Graphics g (image);
        pelto::controls::paintChoice (g, bounds, "Hi", bigText(), { false, false, enabled });

        // The triangle, 12 px from the right edge, keeps the same ink whether enabled or not. Only
        // the text changes colour.
        EXPECT_COLOUR_NEAR (image.getPixelAt (108, 13), Theme::ink3, 2);
        const auto text = brightest (image, { 9, 2, 40, 24 });
        EXPECT_COLOUR_NEAR (text, enabled ? Theme::ink1 : Theme::ink3, 6);
        // The text starts 9 px in.
        EXPECT_GE (inkBounds (image, Theme::raisedTop, 60, { 0, 4, 90, 20 }).getX(), 9);
    }
}

TEST (DrawingKit, PillLampAndCaptionByState)
{
    struct Row
    {
        bool on;
        State state;
        bool lit;
        juce::Colour text;
    };
    const Row rows[] = {
        { true, { false, false, true }, true, Theme::ink1 },
        { false, { false, false, true }, false, Theme::ink2 },
        { false, { true, false, true }, false, Theme::ink1 },
        { true, { true, false, false }, false, Theme::ink2 }, // disabled: unlit, plain caption
    };
    const auto accent = Theme::accent;
    for (const auto& r : rows)
    {
        auto image = canvas (140, 30);
        juce::Graphics g (image);
        pelto::controls::paintPill (g, { 0.0f, 2.0f, 140.0f, 26.0f }, "PILL", bigText(), r.on, accent, r.state);

        const auto centre = image.getPixelAt (13, 15);
        const auto outline = image.getPixelAt (0, 15);
        if (r.lit)
        {
            EXPECT_COLOUR_NEAR (centre, accent, 2);
            EXPECT_GT ((int) outline.getBlue() - (int) outline.getRed(), 80); // accent outline
            // Both pixels are on row 9, so the face gradient is the same for them and the extra
            // blue must come from the lamp.
            EXPECT_GT (image.getPixelAt (13, 9).getBlue(), image.getPixelAt (40, 9).getBlue() + 10); // glow
        }
        else
        {
            // Unlit, the lamp's centre stays dark while its rim, 3 px to the left, is bright, and
            // the outline is close to grey.
            EXPECT_LT (brightness (centre), 3 * 0x30);   // an empty ring
            EXPECT_GT (brightness (image.getPixelAt (10, 15)), 3 * 0x50);
            EXPECT_LE (std::abs ((int) outline.getBlue() - (int) outline.getRed()), 12);
        }
        EXPECT_COLOUR_NEAR (brightest (image, { 22, 4, 100, 22 }), r.text, 6) << r.on << r.state.hover << r.state.enabled;
    }
}

TEST (DrawingKit, SegmentLayoutFollowsTheLabels)
{
    const auto font = Fonts::forRole (pelto::controls::type::segmentNav);
    const juce::StringArray labels { "SOUND", "FX" };
    const juce::Rectangle<float> bounds { 10.0f, 5.0f, 160.0f, 28.0f };
    const SegmentStyle style { 12.0f, false };

    const auto segments = pelto::controls::segmentBounds (bounds, font, labels, style);
    ASSERT_EQ (segments.size(), 2u);

    // A segment's own width is its label rounded up to whole pixels plus 12 px of padding on each
    // side. The total adds one 2 px gap and a 2 px inset at each end; what remains of the 160 px
    // is split equally.
    const float w0 = std::ceil (pelto::controls::textWidth (font, "SOUND")) + 24.0f;
    const float w1 = std::ceil (pelto::controls::textWidth (font, "FX")) + 24.0f;
    const float total = 2.0f + 4.0f + w0 + w1;
    const float extra = std::max (0.0f, 160.0f - total) / 2.0f;
    // Without spare room the checks below would say nothing about the sharing.
    ASSERT_GT (extra, 0.0f);

    EXPECT_FLOAT_EQ (segments[0].getX(), 12.0f);
    EXPECT_FLOAT_EQ (segments[0].getY(), 7.0f);
    EXPECT_FLOAT_EQ (segments[0].getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (segments[0].getWidth(), w0 + extra);
    EXPECT_FLOAT_EQ (segments[1].getX(), 12.0f + w0 + extra + 2.0f);
    EXPECT_FLOAT_EQ (segments[1].getWidth(), w1 + extra);
    EXPECT_FLOAT_EQ (segments[1].getRight(), bounds.getRight() - 2.0f); // the free space is shared out

    // Too little room: no share, the segments keep their label widths.
    const auto tight = pelto::controls::segmentBounds (bounds.withWidth (40.0f), font, labels, style);
    // The padding alone takes 48 px, more than the 40 available, so the segments run past the
    // bounds instead of shrinking.
    EXPECT_FLOAT_EQ (tight[0].getWidth(), w0);
    EXPECT_FLOAT_EQ (tight[1].getWidth(), w1);

    // Vertical: equal heights with 2 px gaps.
    const auto vertical = pelto::controls::segmentBounds ({ 0.0f, 0.0f, 80.0f, 64.0f }, font, { "A", "B", "C" }, { 8.0f, true });
    ASSERT_EQ (vertical.size(), 3u);
    // 64 less the insets is 60, and less two gaps is 56, so each segment is 18.67 px high and they
    // start at 2, 22.67 and 43.33.
    const float sh = (60.0f - 4.0f) / 3.0f;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (vertical[(size_t) i].getX(), 2.0f);
        EXPECT_FLOAT_EQ (vertical[(size_t) i].getWidth(), 76.0f);
        EXPECT_FLOAT_EQ (vertical[(size_t) i].getY(), 2.0f + (float) i * (sh + 2.0f));
        EXPECT_FLOAT_EQ (vertical[(size_t) i].getHeight(), sh);
    }
}

TEST (DrawingKit, SegmentAtSplitsTheGapsAndMatchesTheLayout)
{
    const auto font = Fonts::forRole (pelto::controls::type::segmentNav);
    const juce::StringArray labels { "SOUND", "FX" };
    const juce::Rectangle<float> bounds { 10.0f, 5.0f, 160.0f, 28.0f };
    const SegmentStyle style;
    // The layout and the hit test must be given the same font, labels and style, since the widths
    // depend on all three.
    const auto segments = pelto::controls::segmentBounds (bounds, font, labels, style);
    const float gapLeft = segments[0].getRight();
    const float midY = bounds.getCentreY();

    // The 2 px gap is split in the middle: below 1 px it belongs to the left segment, from 1 px on
    // to the right one. The outer segments reach 1 px into the inset, so hits begin at x = 10 + 1
    // = 11. The far edges are exclusive: y = 5 + 28 - 1 = 32 is already outside.
    const std::pair<juce::Point<float>, int> probes[] = {
        { { gapLeft + 0.5f, midY }, 0 },   { { gapLeft + 0.99f, midY }, 0 }, { { gapLeft + 1.0f, midY }, 1 },
        { { gapLeft + 1.5f, midY }, 1 },   { { 11.0f, midY }, 0 },           { { 10.99f, midY }, -1 },
        { { 40.0f, 6.0f }, 0 },            { { 40.0f, 31.99f }, 0 },         { { 40.0f, 32.0f }, -1 },
        { { bounds.getRight() - 1.01f, midY }, 1 }, { { bounds.getRight() - 1.0f, midY }, -1 },
        { { -5.0f, midY }, -1 },
    };
    for (const auto& [point, expected] : probes)
        EXPECT_EQ (pelto::controls::segmentAt (bounds, font, labels, point, style), expected) << point.toString();

    EXPECT_EQ (pelto::controls::segmentAt (bounds, font, {}, bounds.getCentre(), style), -1);
    // The middle segment runs from y = 22.67 to 41.33, so 40 falls in it.
    EXPECT_EQ (pelto::controls::segmentAt ({ 0, 0, 80, 64 }, font, { "A", "B", "C" }, { 40.0f, 40.0f }, { 8.0f, true }), 1);
}

TEST (DrawingKit, SegmentsDrawTheWellTheSelectionAndTheAccentBar)
{
    const auto font = bigText();
    const juce::StringArray labels { "ONE", "TWO" };
    const juce::Rectangle<float> bounds { 0.0f, 0.0f, 200.0f, 32.0f };
    const SegmentStyle style;
    const auto accent = juce::Colour (0xFFFF9F43u);
    const auto segments = pelto::controls::segmentBounds (bounds, font, labels, style);

    // An index of -1 means nothing is selected or hovered. The grey canvas differs from the dark
    // well, so a well that was not painted would show.
    auto paint = [&] (const juce::StringArray& l, int selected, int hovered)
    {
        auto image = canvas (200, 32, juce::Colours::grey);
        juce::Graphics g (image);
        pelto::controls::paintSegments (g, bounds, l, font, selected, hovered, accent, style);
        return image;
    };
    auto isAccent = [accent] (juce::Colour c) { return channelDistance (c, accent) < 40; };

    // Empty: only the well and its inner shadow.
    const auto empty = paint ({}, 0, -1);
    EXPECT_COLOUR_NEAR (empty.getPixelAt (100, 16), Theme::well, 1);
    EXPECT_LE (brightness (empty.getPixelAt (100, 0)), brightness (Theme::well));
    EXPECT_EQ (count (empty, empty.getBounds(), isAccent), 0);

    const auto selected = paint (labels, 1, -1);
    const auto s1 = segments[1].toNearestInt();
    // The segment ends at y = 30, so row 29 must be the accent bar, while row 27 must already show
    // the bottom of the face. A bar of three or more pixels would fail here.
    EXPECT_COLOUR_NEAR (selected.getPixelAt (s1.getCentreX(), s1.getBottom() - 1), accent, 2);
    EXPECT_COLOUR_NEAR (selected.getPixelAt (s1.getCentreX(), s1.getBottom() - 3), Theme::raisedBot, 3);
    // This is the middle of the resting face colours, for example (0x1B + 0x15) / 2 = 0x18 in red.
    // Four pixels from the segment's edge the probe is still left of the label.
    EXPECT_COLOUR_NEAR (selected.getPixelAt (s1.getX() + 4, 16), juce::Colour (0xFF181A20u), 4); // face mid-gradient
    EXPECT_COLOUR_NEAR (selected.getPixelAt ((int) segments[0].getX() + 4, 16), Theme::well, 1);    // no face
    EXPECT_COLOUR_NEAR (brightest (selected, s1.reduced (4)), Theme::ink1, 6);
    EXPECT_COLOUR_NEAR (brightest (selected, segments[0].toNearestInt().reduced (4)), Theme::ink3, 6);

    const auto none = paint (labels, -1, -1);
    EXPECT_EQ (count (none, none.getBounds(), isAccent), 0);

    const auto hovered = paint (labels, -1, 0);
    EXPECT_COLOUR_NEAR (brightest (hovered, segments[0].toNearestInt().reduced (4)), Theme::ink2, 6);

    // Hovering the selected segment keeps the selected look.
    const auto selectedHovered = paint (labels, 1, 1);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (selectedHovered.getPixelAt (x, y), selected.getPixelAt (x, y)) << x << "," << y;
}

TEST (DrawingKit, HeaderFaceHoverAndHairline)
{
    auto paint = [] (bool hover, float width)
    {
        auto image = canvas (100, 50);
        juce::Graphics g (image);
        HeaderStyle::raised (g, { 0.0f, 10.0f, width, 30.0f }, hover, 7.0f);
        return image;
    };
    const auto rest = paint (false, 100.0f);
    const auto hover = paint (true, 100.0f);
    // The face starts at y = 10. Row 11 holds the hairline, so row 14 is used to read the plain
    // face colour.
    EXPECT_COLOUR_NEAR (rest.getPixelAt (50, 14), Theme::raisedTop, 2);
    EXPECT_COLOUR_NEAR (hover.getPixelAt (50, 14), Theme::raisedTop.brighter (0.06f), 2);
    EXPECT_GE (brightness (rest.getPixelAt (50, 11)) - brightness (rest.getPixelAt (50, 12)), 3 * 9);

    const auto narrow = paint (false, 14.0f);
    EXPECT_LE (brightness (narrow.getPixelAt (7, 11)) - brightness (narrow.getPixelAt (7, 13)), 3);
}

TEST (DrawingKit, GlowPathLayersStackAroundTheLine)
{
    auto image = canvas (200, 100);
    {
        juce::Graphics g (image);
        juce::Path line;
        line.startNewSubPath (20.0f, 50.0f);
        line.lineTo (180.0f, 50.0f);
        Theme::glowPath (g, line, Theme::accent, 2.0f, 6.0f);
    }
    // A 2 px stroke centred on y = 50 fills exactly rows 49 and 50.
    EXPECT_COLOUR_NEAR (image.getPixelAt (100, 49), Theme::accent, 1);
    EXPECT_COLOUR_NEAR (image.getPixelAt (100, 50), Theme::accent, 1);
    // Row 56 lies only under the widest layer (alpha 33); row 53 under the two outer layers.
    EXPECT_NEAR (image.getPixelAt (100, 56).getBlue(), 33, 3);
    // The outer layer leaves 33, and a layer of alpha 22 over it covers 22 / 255 of the remaining
    // 222, which gives 33 + 19 = 52.
    EXPECT_NEAR (image.getPixelAt (100, 53).getBlue(), 33 + (255 - 33) * 22 / 255, 4);
    EXPECT_EQ (image.getPixelAt (100, 58).getBlue(), 0);
    // Rounded caps: the glow reaches past the ends.
    EXPECT_GT (image.getPixelAt (15, 50).getBlue(), 20);
}

TEST (DrawingKit, GlassPanelCastsAShadowAndLightsItsTopRim)
{
    auto paint = [] (float strength)
    {
        auto image = canvas (300, 200, juce::Colours::grey);
        juce::Graphics g (image);
        Theme::glassPanel (g, { 50.0f, 40.0f, 200.0f, 100.0f }, 12.0f, strength);
        return image;
    };
    const auto strong = paint (1.0f);
    const auto flat = paint (0.0f);
    // The panel ends at y = 140, so this pixel is 6 px below it and only the shadow can darken it.
    // At strength 0 it must keep the exact background colour.
    EXPECT_LT (brightness (strong.getPixelAt (150, 146)), brightness (juce::Colours::grey) - 30);
    EXPECT_EQ (flat.getPixelAt (150, 146), juce::Colours::grey);
    EXPECT_GT (brightness (strong.getPixelAt (150, 40)), brightness (strong.getPixelAt (150, 43)) + 3 * 15);
    // The body is dark glass over the backdrop.
    EXPECT_LT (brightness (strong.getPixelAt (150, 90)), 3 * 0x30);
}
