#include <gtest/gtest.h>

#include "engine/SampleTestSupport.h"
#include "support/ProcessorParams.h"
#include "support/TestHome.h"
#include "tests/ui/views/ViewTestSupport.h"
#include "ui/views/EnvelopePlot.h"
#include "ui/views/EnvelopeView.h"

namespace
{
using testsupport::setReal;
namespace plot = koband::envelopePlot;

struct EnvelopePaint : ::testing::Test
{
    testsupport::ScopedTestHome home;
    KobandAudioProcessor processor;
    WaveformPreview whole;
};
} // namespace

TEST (EnvelopePlot, GeometryOfAPane)
{
    struct Case
    {
        float w, h;
        juce::Rectangle<float> plot;
        float cy;
    };
    const Case cases[] = {
        { 400, 240, { 16, 40, 368, 170 }, 125 },
        { 52, 100, { 16, 40, 20, 30 }, 55 },
        { 20, 50, { 16, 20, 0, 0 }, 20 }, // the header takes what the axis leaves
        { 300, 20, { 16, 0, 268, 0 }, 0 },
    };
    for (const auto& c : cases)
    {
        const auto g = plot::Geometry::make (c.w, c.h, 400.0f);
        EXPECT_EQ (g.plot, c.plot) << c.w << " x " << c.h;
        EXPECT_FLOAT_EQ (g.cy, c.cy);
    }

    const auto g = plot::Geometry::make (400, 240, 200.0f);
    EXPECT_FLOAT_EQ (g.xAt (-5.0), 16.0f);
    EXPECT_FLOAT_EQ (g.xAt (100.0), 16.0f + 184.0f);
    EXPECT_FLOAT_EQ (g.xAt (900.0), 384.0f);
    EXPECT_FLOAT_EQ (g.upperY (1.35f), 125.0f - 0.47f * 170.0f) << "levels above 1 are drawn at full height";
    EXPECT_FLOAT_EQ (g.lowerY (0.5f), 125.0f + 0.5f * 0.47f * 170.0f);
    EXPECT_EQ (plot::binAt (-1.0), 0);
    EXPECT_EQ (plot::binAt (0.45), 2);
    EXPECT_EQ (plot::binAt (5000.0), 11999);
}

TEST (EnvelopePlot, PillGoesToTheFirstFreeCandidate)
{
    const juce::Rectangle<float> area (16, 34, 368, 176);
    const juce::Point<float> handle (100, 120);
    const auto candidates = plot::pillCandidates (handle, 80);
    EXPECT_EQ (candidates[0], juce::Rectangle<float> (115, 83, 80, 22));
    EXPECT_EQ (candidates[5], juce::Rectangle<float> (1, 109, 80, 22));
    EXPECT_EQ (candidates[11], juce::Rectangle<float> (265, 135, 80, 22));

    auto always = [] (juce::Rectangle<float>) { return true; };
    auto never = [] (juce::Rectangle<float>) { return false; };
    auto onlyBelow = [handle] (juce::Rectangle<float> r) { return r.getY() > handle.y; };

    struct Case
    {
        const char* name;
        juce::Point<float> handle;
        std::vector<juce::Rectangle<float>> occupied;
        plot::ClearsDrawing clears;
        juce::Rectangle<float> expected;
    };
    const Case cases[] = {
        { "above right", handle, {}, always, candidates[0] },
        { "clear of the curve below", handle, {}, onlyBelow, candidates[1] },
        { "nothing clears: the first free", handle, {}, never, candidates[0] },
        { "the first is taken", handle, { { 150, 90, 10, 10 } }, always, candidates[1] },
        { "touching edges do not overlap", handle, { { 195, 60, 10, 40 } }, always, candidates[0] },
        { "near the right edge: the left side", { 370, 120 }, {}, always, plot::pillCandidates ({ 370, 120 }, 80)[3] },
        // A handle in a tiny corner: nothing fits, so the first candidate is pushed into the area.
        { "pushed in", { 20, 40 }, {}, always, { 16, 34, 80, 22 } },
        // High in the plot the places above lie outside it: moved down to its top edge they come next.
        { "moved to the top edge", { 100, 50 }, {}, [] (juce::Rectangle<float> r) { return r.getY() == 34; },
          candidates[0].withY (34) },
    };
    for (const auto& c : cases)
        EXPECT_EQ (plot::placePill (c.handle, 80, c.name == std::string ("pushed in") ? juce::Rectangle<float> (16, 34, 60, 20) : area,
                                    c.occupied, c.clears),
                   c.expected)
            << c.name;
}

TEST (EnvelopePlot, ADraggedTimeMovesFromItsValueAndTheAxisStretchesSteadily)
{
    auto drag = [] (double value, double ms, double gap, double perUnit, double lowest, double highest)
    {
        plot::TimeDrag d;
        d.startValue = value;
        d.startMs = ms;
        d.gapMs = gap;
        d.msPerUnit = perUnit;
        d.msPerPixel = 0.5;
        d.lowest = lowest;
        d.highest = highest;
        return d;
    };
    // A Length of 3 s drawn at its time (on a long sample), and the synth's decay drawn at 0.165 of its value.
    const auto length = drag (3000.0, 3000.0, 0.0, 1.0, 10.0, 3000.0), decay = drag (80.0, 13.2, 0.0, 0.165, 15.0, 800.0);
    EXPECT_DOUBLE_EQ (length.valueAt (3000.0), 3000.0);
    EXPECT_DOUBLE_EQ (length.valueAt (2999.0), 2999.0);
    EXPECT_DOUBLE_EQ (length.valueAt (3010.0), 3000.0) << "kept in the range";
    EXPECT_DOUBLE_EQ (length.valueAt (-9000.0), 10.0);
    EXPECT_DOUBLE_EQ (decay.valueAt (13.2 + 0.165), 81.0);
    EXPECT_NEAR (decay.msAt (800.0), 13.2 + 720.0 * 0.165, 1e-9);

    // The same Length drawn at a short sample's end (50 ms): right it moves from its value; left the first
    // pixel (0.5 ms) takes off a pixel's worth, the next ones twice as much each, until the handle meets the
    // pointer, which it then follows.
    const auto past = drag (3000.0, 50.0, 2950.0, 1.0, 10.0, 3000.0);
    EXPECT_DOUBLE_EQ (past.valueAt (60.0), 3000.0) << "kept in the range";
    EXPECT_DOUBLE_EQ (past.valueAt (49.5), 2999.5);
    EXPECT_DOUBLE_EQ (past.valueAt (49.0), 2998.5);
    EXPECT_DOUBLE_EQ (past.valueAt (48.5), 2996.5);
    EXPECT_DOUBLE_EQ (past.valueAt (40.0), 40.0) << "20 pixels left: under the pointer";
    EXPECT_DOUBLE_EQ (past.valueAt (-9000.0), 10.0);

    // The rate is 1, or a fine drag's factor of 0.2: a fifth of the share in the same time.
    struct Case
    {
        double span, seconds, limit, rate, expected;
    };
    const Case cases[] = {
        { 100.0, 0.1, 1000.0, 1.0, 100.0 * std::pow (3.0, 0.1) },
        { 100.0, 2.0, 1000.0, 1.0, 100.0 * std::pow (3.0, 0.1) }, // a stall counts as a tenth of a second
        { 100.0, 0.1, 105.0, 1.0, 105.0 },                         // up to the limit
        { 100.0, 0.1, 80.0, 1.0, 100.0 },                          // never shrunk
        { 100.0, 0.0, 1000.0, 1.0, 100.0 },
        { 100.0, 0.1, 1000.0, 0.2, 100.0 * std::pow (3.0, 0.02) },
        { 100.0, 2.0, 1000.0, 0.2, 100.0 * std::pow (3.0, 0.02) },
        { 100.0, 0.5, 100.5, 0.2, 100.5 },
        { 100.0, 0.1, 80.0, 0.2, 100.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (plot::stretchedSpan (c.span, c.seconds, c.limit, c.rate), c.expected)
            << c.span << " " << c.seconds << " " << c.limit << " " << c.rate;
}

TEST (EnvelopePlot, LeaderOnlyToAFarPill)
{
    const juce::Point<float> p (100, 100);
    EXPECT_EQ (plot::pillLeader (p, { 115, 63, 60, 22 }).getLength(), 0.0f) << "15 px away";
    const auto leader = plot::pillLeader (p, { 100, 20, 60, 22 }); // 58 px above
    EXPECT_EQ (leader.getEnd(), juce::Point<float> (100, 42));
    EXPECT_EQ (leader.getStart(), juce::Point<float> (100, 91)) << "starting 9 px from the handle";
    EXPECT_FLOAT_EQ (plot::pillWidth (40, 30, 12, true), 40 + 22 + 30 + 12 + 4);
    EXPECT_FLOAT_EQ (plot::pillWidth (40, 30, 0, false), 92);
}

TEST_F (EnvelopePaint, PaintStoresThePlotAndClipsTheCorners)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<float> plot; // empty: painting stopped at the panel
    };
    const Case cases[] = {
        { 400, 240, { 16, 40, 368, 170 } },
        { 52, 120, { 16, 40, 20, 50 } },
        { 51, 120, {} },  // a plot under 20 px wide
        { 400, 81, {} },  // a plot under 12 px high
    };
    for (const auto& c : cases)
    {
        EnvelopeView v (processor, EnvelopeView::layerA, &whole);
        v.setSize (c.w, c.h);
        const auto image = viewtest::painted (v);
        EXPECT_EQ (v.plotArea, c.plot) << c.w << " x " << c.h;
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the rounded corner is transparent";
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.w - 1, c.h - 1).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.w / 2, c.h / 2).getAlpha(), 255);
    }
}

TEST_F (EnvelopePaint, PanelAloneWhenThePlotIsTooSmall)
{
    // No header, grid or border: only the panel's dark gradient.
    EnvelopeView v (processor, EnvelopeView::layerA, &whole);
    v.setSize (51, 120);
    const auto image = viewtest::painted (v);
    EXPECT_LT (lookprobe::brightness (lookprobe::brightest (image, { 0, 0, 51, 120 })), 3 * 0x20);
}

TEST_F (EnvelopePaint, TextsOfTheHeaderTheEmptyPlotAndThePills)
{
    EnvelopeView a (processor, EnvelopeView::layerA, &whole), b (processor, EnvelopeView::layerB, &whole);
    EXPECT_EQ (a.subtitle(), "Hi-hat voice");
    EXPECT_EQ (b.subtitle(), "drop a file anywhere");
    EXPECT_EQ (a.silentText(), "silent");
    EXPECT_EQ (b.silentText(), "No sample loaded");

    const auto dot = juce::String::fromUTF8 ("  \xC2\xB7  ");
    struct Case
    {
        const EnvelopeView& view;
        int handle;
        juce::String title, number, unit;
    };
    setReal (processor, "smpSustain", 45.0f);
    const Case cases[] = {
        { a, 0, "Decay", "80.0", "ms" },
        { b, 0, "Attack", "0.00", "ms" },
        { b, 1, "Decay / Sus", "150", "ms" + dot + "45 %" },
        { b, 2, "Length", "3.00", "s" },
    };
    for (const auto& c : cases)
    {
        const auto text = c.view.pillText (c.view.handles[(size_t) c.handle]);
        EXPECT_EQ (text.title, c.title);
        EXPECT_EQ (text.number, c.number) << c.title;
        EXPECT_EQ (text.unit, c.unit) << c.title;
    }

    // The pill's number is as high as its title: 11.5 px, not a point height of 11.5.
    EXPECT_FLOAT_EQ (EnvelopeView::pillNumberFont().getHeight(), 11.5f);
    EXPECT_FLOAT_EQ (EnvelopeView::pillNumberFont().getHeight(), EnvelopeView::pillTitleFont().getHeight());

    viewtest::load (processor, viewtest::noiseSample (0.2), "kick.wav");
    EXPECT_EQ (b.subtitle(), "kick.wav");
    EXPECT_EQ (b.silentText(), "silent");
}

TEST_F (EnvelopePaint, PillsKeepOffTheWaveformAndTheCurveAtBothWindowSizes)
{
    // Sounds whose pills were drawn over a spike of the waveform, at the panes' sizes in the smallest window and
    // in the first window.
    struct Size
    {
        int w, h;
    };
    const Size sizes[] = { { 560, 192 }, { 590, 312 } };
    const auto entries = processor.presetManager.entries();
    for (auto name : { "Plush Shaker", "Glassy Swell", "Smooth Trap Hat", "Snappy Egg" })
    {
        const auto entry = std::find_if (entries.begin(), entries.end(), [name] (const auto& e) { return e.name == name; });
        ASSERT_NE (entry, entries.end()) << name;
        processor.applyPresetSample (processor.presetManager.apply (*entry));
        ASSERT_TRUE (sampletest::waitForLoader (processor));

        for (const auto& size : sizes)
        {
            for (auto layer : { EnvelopeView::layerA, EnvelopeView::layerB })
            {
                EnvelopeView v (processor, layer, &whole);
                v.setSize (size.w, size.h);
                viewtest::refreshShown (v);
                ASSERT_TRUE (v.preview.valid);
                const auto geo = plot::Geometry::make ((float) size.w, (float) size.h, v.spanMs);

                // How high the drawing reaches over a stretch of the plot: every curve point and waveform bin in it.
                auto highest = [&] (float left, float right)
                {
                    const double t0 = geo.msAt (left - 1.0f), t1 = geo.msAt (right + 1.0f);
                    float level = 0.0f;
                    for (const auto& p : v.curve)
                        if (p.x >= t0 && p.x <= t1)
                            level = std::max (level, std::min (p.y, 1.0f));
                    for (int b = plot::binAt (t0); b <= plot::binAt (t1); ++b)
                        level = std::max (level, std::min (1.0f, std::max (v.preview.maxBins[(size_t) b], -v.preview.minBins[(size_t) b])
                                                                     / std::max (v.preview.peak, 0.06f)));
                    return level;
                };
                for (const auto& pill : v.placePills())
                {
                    const float level = highest (pill.bounds.getX(), pill.bounds.getRight());
                    EXPECT_TRUE (pill.bounds.getBottom() <= geo.upperY (level) - 3.0f || pill.bounds.getY() >= geo.lowerY (level) + 3.0f)
                        << name << ", " << size.w << " x " << size.h << ", " << pill.text.title << " at " << pill.bounds.toString();
                }
            }
        }
    }
}

TEST_F (EnvelopePaint, WaveformFadesWithTheLayersWeight)
{
    EnvelopeView a (processor, EnvelopeView::layerA, &whole), b (processor, EnvelopeView::layerB, &whole);
    struct Case
    {
        float mix, a, b;
    };
    for (const auto& c : { Case { 50, 1, 1 }, Case { 75, 0.625f, 1 }, Case { 25, 1, 0.625f }, Case { 100, 0.25f, 1 }, Case { 0, 1, 0.25f } })
    {
        setReal (processor, "layerMix", c.mix);
        EXPECT_FLOAT_EQ (a.waveformAlpha(), c.a) << c.mix;
        EXPECT_FLOAT_EQ (b.waveformAlpha(), c.b) << c.mix;
    }
}

TEST_F (EnvelopePaint, PlayheadAndHandlesAppearWhereTheModelPutsThem)
{
    EnvelopeView a (processor, EnvelopeView::layerA, &whole);
    a.setSize (400, 240);
    (void) viewtest::painted (a);
    viewtest::refreshShown (a);
    processor.hitCounter.fetch_add (1);
    a.refresh();
    a.refresh(); // the playhead at one tick
    const auto image = viewtest::painted (a);

    const auto geo = plot::Geometry::make (400, 240, a.spanMs);
    const int xp = (int) geo.xAt (a.playheadMs);
    const int yBelow = (int) geo.cy + 60; // below the curve, inside the plot
    EXPECT_GT (lookprobe::brightness (image.getPixelAt (xp, yBelow)), 3 * 150) << "the playhead line";
    EXPECT_LT (lookprobe::brightness (image.getPixelAt (xp + 10, yBelow)), 3 * 90);

    // The selected handle is filled with the layer's hue and ringed in ink.
    const auto h = a.handleScreenPosition (a.handles[0]);
    EXPECT_COLOUR_NEAR (image.getPixelAt ((int) h.x, (int) h.y), Theme::signature.mid, 40);
}

TEST_F (EnvelopePaint, DropInvitationOnlyOnLayerB)
{
    for (auto layer : { EnvelopeView::layerA, EnvelopeView::layerB })
    {
        EnvelopeView v (processor, layer, &whole);
        v.setSize (400, 240);
        const auto before = viewtest::painted (v);
        v.dragOver = true;
        const auto after = viewtest::painted (v);
        // The dashed outline runs down the invitation's left edge at x = 8.
        const auto dashes = [] (const juce::Image& image)
        {
            return lookprobe::count (image, { 8, 30, 1, 180 }, [] (juce::Colour c) { return c.getBlue() > 0x70 && c.getBlue() > c.getRed() + 0x18; });
        };
        if (layer == EnvelopeView::layerB)
            EXPECT_GT (dashes (after), 80);
        else
            EXPECT_EQ (dashes (after), dashes (before));
    }
}
