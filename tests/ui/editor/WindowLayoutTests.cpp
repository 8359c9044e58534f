/*
 * Pins down the window's geometry in whole pixels. initialEditorSize() picks the first size from
 * the display, and layoutWindow() places the parts from the window size, the shelf's height and
 * the widths of the two mix labels. The body is stacked upwards from the bottom edge: effect
 * strip, shelf, mix row, and then the envelopes, which take the height left under the header.
 */
#include <gtest/gtest.h>

#include "ui/editor/WindowLayout.h"

using namespace koband::editor;
using R = juce::Rectangle<int>;

TEST (WindowLayout, FirstSizeFollowsTheDisplaysUserArea)
{
    struct Case
    {
        std::optional<juce::Rectangle<double>> area;
        juce::Point<int> size;
    };
    // Each side is the area less 80, rounded and held within 1220 to 1280 by 740 to 860. For 1280
    // x 775 that gives 1200 and 695, both raised to the minimum; 1339.6 x 899.4 gives 1259.6 and
    // 819.4, so 1260 x 819. Without a display the largest size is used.
    const Case cases[] = {
        { juce::Rectangle<double> (0, 0, 1440, 875), { 1280, 795 } },
        { juce::Rectangle<double> (0, 0, 1280, 775), { 1220, 740 } },
        { std::nullopt, { 1280, 860 } },
        { juce::Rectangle<double> (0, 0, 3840, 2160), { 1280, 860 } },
        { juce::Rectangle<double> (0, 0, 1024, 600), { 1220, 740 } },
        { juce::Rectangle<double> (0, 0, 1339.6, 899.4), { 1260, 819 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (initialEditorSize (c.area), c.size) << (c.area ? c.area->toString() : juce::String ("none"));
}

TEST (WindowLayout, HeaderAt1280)
{
    const auto l = layoutWindow (1280, 860, 358, 60, 66);
    EXPECT_EQ (l.header, R (10, 10, 1260, 44));
    EXPECT_EQ (l.wordmark, R (22, 10, 140, 44));
    EXPECT_EQ (l.sampleSlot, R (932, 16, 290, 32));
    // Fills the space between wordmark and sample slot with 16 pixels free on each side: 162 + 16
    // = 178, and 932 - 16 - 178 = 738.
    EXPECT_EQ (l.presetBar, R (178, 10, 738, 44));
    EXPECT_EQ (l.voiceMeter, R (0, 64, 44, 786));
    EXPECT_EQ (l.outputMeter, R (1236, 64, 44, 786));
}

TEST (WindowLayout, BodyAtTheSmallestWindow)
{
    // Two shelf rows: 2 x 114 + 8 = 236 high.
    const auto l = layoutWindow (1220, 740, 236, 60, 66);
    EXPECT_EQ (l.fxStrip, R (44, 690, 1132, 40)) << "10 pixels above the bottom edge";
    EXPECT_EQ (shelfMeasureWidth (1220), 1108);
    // The shelf ends 8 above the strip, at 682. Its height is the 236 of the rows plus 12 of
    // padding above and below.
    EXPECT_EQ (l.shelf, R (44, 682 - 260, 1132, 260));
    EXPECT_EQ (l.shelfInner, R (56, 422 + 12, 1108, 236));
    EXPECT_EQ (l.mixRow, R (44, 422 - 8 - 32, 1132, 32));
    // The mix row starts at 382, so the envelopes end at 378 and are 314 high. Their width is
    // (1132 - 12) / 2 = 560.
    EXPECT_EQ (l.envelopeA, R (44, 64, 560, 382 - 4 - 64));
    EXPECT_EQ (l.envelopeB, R (616, 64, 560, 314));
    EXPECT_EQ (l.envelopeB.getX() - l.envelopeA.getRight(), 12);
    EXPECT_EQ (l.padA, R (604 - 42, 378 - 64, 30, 30));
    EXPECT_EQ (l.padB, R (1176 - 42, 378 - 64, 30, 30));
    EXPECT_EQ (l.dragOut, R (1176 - 104, 382 + 2, 104, 28));
}

TEST (WindowLayout, MixRowGroupIsCentredAndTheFaderGrowsWithTheRow)
{
    struct Case
    {
        int width, crossfader;
    };
    // avail = (W - 88) - 104 - 60 - 66 - 4: below 302 the fader is 160; above, min(avail, 542) - 142.
    const Case cases[] = { { 1220, 400 }, { 600, 160 }, { 624, 160 }, { 625, 161 }, { 2560, 400 } };
    // At 625 wide, avail is 303 and the fader 303 - 142 = 161; at 624 it is 302, which gives 160.
    for (const auto& c : cases)
    {
        const auto l = layoutWindow (c.width, 860, 236, 60, 66);
        EXPECT_EQ (l.crossfader.getWidth(), c.crossfader) << c.width;
        // The 122 is three gaps of 16, the 70 of the percentage and 4 of slack for the labels, 2
        // of which show in label A's 62.
        const int group = 60 + 66 + c.crossfader + 122;
        EXPECT_EQ (l.mixLabelA.getX(), l.mixRow.getX() + l.mixRow.getWidth() / 2 - group / 2);
        EXPECT_EQ (l.mixLabelA.getWidth(), 62);
        EXPECT_EQ (l.crossfader.getX(), l.mixLabelA.getRight() + 16);
        EXPECT_EQ (l.crossfader.getHeight(), 24);
        EXPECT_EQ (l.mixLabelB.getX(), l.crossfader.getRight() + 16);
        EXPECT_EQ (l.mixPercent.getX(), l.mixLabelB.getRight() + 16);
        EXPECT_EQ (l.mixPercent.getWidth(), 70);
    }
}

TEST (WindowLayout, MixPercentRoundsHalvesToEven)
{
    // 50.5 and 51.5 tell the rule apart from rounding halves up, which would give 51 for the
    // first.
    const std::pair<double, const char*> cases[] = { { 49.6, "50" }, { 50.5, "50" }, { 51.5, "52" }, { 0.0, "0" },
                                                     { 100.0, "100" }, { 0.4, "0" } };
    for (const auto& [mix, text] : cases)
        EXPECT_EQ (mixPercentNumber (mix), text) << mix;
}
