/*
 * Drives an EdgeMeter from a LevelMeter whose fields are written by hand. refresh() takes up the
 * peak and RMS levels, updates the held peak and the clip latch, and returns whether anything
 * visible changed, so levels are written first, then refreshed, then checked or painted. Static
 * helpers are tested apart from that state: they map a level to a bar fraction and a decibel value
 * to text and colour.
 */
#include <gtest/gtest.h>

#include "tests/ui/views/ViewTestSupport.h"
#include "ui/look/Theme.h"
#include "ui/views/EdgeMeter.h"

namespace
{
// Numeric readouts carry this multi-byte sign while "-inf" keeps the ASCII hyphen, so the two are
// not interchangeable in the expected texts.
const juce::String minus = juce::String::fromUTF8 ("\xE2\x88\x92");

void set (LevelMeter& m, float peak, float rms)
{
    m.peakL = m.peakR = peak;
    m.rmsL = m.rmsR = rms;
}
} // namespace

TEST (EdgeMeter, LevelToBarFraction)
{
    struct Case
    {
        float level, fraction;
    };
    // The scale is linear in decibels from -60 to 0: 0.01 is -40 dB, and (60 - 40) / 60 gives 1/3.
    // Negative levels and NaN must give an empty bar, and levels above 1 a full one.
    const Case cases[] = {
        { 0.0f, 0.0f }, { -0.5f, 0.0f }, { 0.0005f, 0.0f }, { 0.001f, 0.0f }, { 0.01f, 1.0f / 3.0f },
        { 0.1f, 2.0f / 3.0f }, { 1.0f, 1.0f }, { 4.0f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (EdgeMeter::levelFraction (c.level), c.fraction, 1e-6f) << c.level;
}

TEST (EdgeMeter, ReadoutTextAndColour)
{
    struct Case
    {
        float db;
        juce::String text;
        juce::Colour colour;
    };
    // The rows sit on either side of each switch: -59.5 still reads as silence and -59.4 does not,
    // -6.0 is calm and -5.9 warns, and 0.0 is already hot.
    const Case cases[] = {
        { -60.0f, "-inf", Theme::ink3 },
        { -59.5f, "-inf", Theme::ink3 },
        { -59.4f, minus + "59.4", Theme::ink2 },
        { -6.0f, minus + "6.0", Theme::ink2 },
        { -5.9f, minus + "5.9", Theme::meterWarn },
        { -3.04f, minus + "3.0", Theme::meterWarn },
        { -0.06f, minus + "0.1", Theme::meterWarn },
        { 0.0f, "0.0", Theme::meterHot },
        { 0.06f, "+0.1", Theme::meterHot },
        { 3.0f, "+3.0", Theme::meterHot },
    };
    for (const auto& c : cases)
    {
        const auto r = EdgeMeter::readoutFor (c.db);
        EXPECT_EQ (r.text, c.text) << c.db;
        EXPECT_EQ (r.colour, c.colour) << c.db;
    }
    // The hold time is spelled out in this text, so a change to EdgeMeter::holdMs has to be
    // carried over here.
    EXPECT_EQ (EdgeMeter::tooltipFor ("OUT"),
               "OUT peak level in dBFS (held 1.5 s) - 0.0 in red on OUT means the guard is clipping. Click to clear.");
    LevelMeter m;
    EdgeMeter meter (m, "VOICE");
    EXPECT_EQ (meter.getTooltip(), EdgeMeter::tooltipFor ("VOICE"));
}

TEST (EdgeMeter, LatchesOnlyAboveFullScaleAndRepaintsOnlyOnAVisibleChange)
{
    LevelMeter m;
    EdgeMeter meter (m, "OUT");
    EXPECT_FALSE (meter.refresh()) << "silence stays silence";

    set (m, 1.0f, 0.5f);
    EXPECT_TRUE (meter.refresh());
    EXPECT_FALSE (meter.clipLatched) << "exactly full scale does not latch";
    EXPECT_FALSE (meter.refresh()) << "a steady level does not repaint";
    m.rmsR = 0.50005f;
    EXPECT_FALSE (meter.refresh()) << "a step of 1e-4 or less is not visible";

    // Only the right channel goes over, which shows that one channel is enough to latch.
    m.peakR = 1.0001f;
    EXPECT_TRUE (meter.refresh());
    EXPECT_TRUE (meter.clipLatched);

    set (m, 0.0f, 0.0f);
    meter.refresh();
    EXPECT_TRUE (meter.clipLatched) << "the lamp stays lit";

    meter.mouseDown (viewtest::mouseAt (meter, { 1.0f, 1.0f }));
    EXPECT_FALSE (meter.clipLatched);
    EXPECT_EQ (meter.heldDb, -60.0f);
    EXPECT_EQ (meter.heldAtMs, 0u);
}

TEST (EdgeMeter, HoldsAPeakForOneAndAHalfSecondsThenFollowsTheLevel)
{
    LevelMeter m;
    EdgeMeter meter (m, "VOICE");
    juce::uint32 now = 50000;
    // The lambda captures by reference, so advancing now moves the meter's time without any
    // waiting.
    meter.clock = [&now] { return now; };
    const float threeDb = std::pow (10.0f, -3.0f / 20.0f);
    set (m, threeDb, 0.3f);
    meter.refresh();
    EXPECT_NEAR (meter.heldDb, -3.0f, 1e-4f);
    EXPECT_EQ (meter.heldAtMs, 50000u);

    // The level falls to -20 dB: within the hold the readout stays, 1500 ms inclusive.
    set (m, 0.1f, 0.05f);
    now += EdgeMeter::holdMs;
    meter.refresh();
    EXPECT_NEAR (meter.heldDb, -3.0f, 1e-4f);
    EXPECT_EQ (EdgeMeter::readoutFor (meter.heldDb).text, minus + "3.0");

    // Past the hold it follows the falling level every tick, without renewing the hold.
    now += 1;
    EXPECT_TRUE (meter.refresh());
    EXPECT_NEAR (meter.heldDb, -20.0f, 1e-4f);
    m.peakL = m.peakR = 0.05f;
    now += 20;
    EXPECT_TRUE (meter.refresh());
    EXPECT_NEAR (meter.heldDb, -26.02f, 0.01f);
    // The hold still dates from the first peak, which is why the second fall showed after only 20
    // ms.
    EXPECT_EQ (meter.heldAtMs, 50000u);

    // A level at or above the shown one renews the hold.
    m.peakL = 0.2f;
    // The right channel is still at 0.05, so the readout takes the louder one: 0.2 is -13.98 dB.
    meter.refresh();
    EXPECT_NEAR (meter.heldDb, -13.98f, 0.01f);
    EXPECT_EQ (meter.heldAtMs, now);
}

TEST (EdgeMeter, LampCapAndBarsInTheirPlaces)
{
    // 40 x 300: the well is 24 px wide at x 8, the lamp at (11, 3, 18, 4), the bars (11 and 21, 10, 8, 252).
    LevelMeter m;
    EdgeMeter meter (m, "OUT");
    meter.setSize (40, 300);

    auto image = viewtest::painted (meter);
    EXPECT_COLOUR_NEAR (image.getPixelAt (11, 4), Theme::ink4, 40) << "the unlit lamp's outline";
    EXPECT_COLOUR_NEAR (image.getPixelAt (20, 5), Theme::well, 12) << "and its empty inside";

    set (m, 1.2f, 0.25f);
    meter.refresh();
    image = viewtest::painted (meter);
    EXPECT_COLOUR_NEAR (image.getPixelAt (20, 5), Theme::meterHot, 30) << "the lit lamp";
    for (int x : { 14, 24 })
    {
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 10), Theme::meterHot, 10) << "the cap above full scale";
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 12), Theme::meterHot, 10) << "the peak line";
        // RMS -12 dBFS: the bar reaches 80 % up; calm green low down.
        EXPECT_GT ((int) image.getPixelAt (x, 250).getGreen(), 150);
        // The bar's top is near y = 262 - 0.8 * 252, about 60, so y = 40 must show the bare well.
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 40), Theme::well, 20) << "above the RMS bar";
    }

    // A peak of -6 dBFS: the line in the bright ink at 90 % of the bar.
    set (m, 0.5f, 0.0f);
    meter.refresh();
    image = viewtest::painted (meter);
    // 0.5 is -6.02 dB, a fraction of 0.9, which puts the line near y = 262 - 0.9 * 252, about 35.
    EXPECT_GT (lookprobe::brightness (image.getPixelAt (14, 36)), 3 * 180);
    // The cap follows the present peak, unlike the lamp, which stays latched from the 1.2 before.
    EXPECT_COLOUR_NEAR (image.getPixelAt (14, 10), Theme::well, 20) << "no cap";
}

TEST (EdgeMeter, AShortMeterGivesItsHeightToTheLabels)
{
    LevelMeter m;
    set (m, 1.5f, 0.9f);
    EdgeMeter meter (m, "OUT");
    meter.setSize (40, 34);
    meter.refresh();
    const auto image = viewtest::painted (meter);
    // Equal counts for the whole image and its top 20 rows mean that no red lies below them,
    // although a peak of 1.5 would colour the cap and peak line of a taller meter.
    EXPECT_EQ (lookprobe::count (image, image.getBounds(), [] (juce::Colour c) { return lookprobe::channelDistance (c, Theme::meterHot) < 20; }),
               lookprobe::count (image, { 0, 0, 40, 20 }, [] (juce::Colour c) { return lookprobe::channelDistance (c, Theme::meterHot) < 20; }))
        << "red only in the readout, no bars";
}
