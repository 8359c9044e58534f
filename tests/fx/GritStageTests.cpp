#include <gtest/gtest.h>
#include "fx/GritStage.h"
#include <cmath>
#include <complex>
#include <vector>

using tovra::fx::GritParams;
using tovra::fx::GritStage;

namespace
{
constexpr double rate = 48000.0;

GritParams sectionsOff()
{
    GritParams p;
    p.gritOn = true;
    p.gritFoldOn = p.gritCrushOn = p.gritRateOn = false;
    p.gritMix = 1.0f;
    return p;
}

std::vector<float> sine (double hz, double amplitude, int n)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * i / rate));
    return x;
}

// Runs a mono signal through both channels of a freshly prepared stage and returns the left output.
std::vector<float> runGrit (const GritParams& params, std::vector<float> x)
{
    GritStage grit;
    grit.prepare (rate);
    std::vector<float> right = x;
    grit.processBlock (x.data(), right.data(), (int) x.size(), params);
    return x;
}

// Amplitude of the component at `hz` over samples [from, from + length), which should hold whole cycles.
double amplitudeAt (const std::vector<float>& x, double hz, int from, int length)
{
    std::complex<double> sum;
    for (int i = 0; i < length; ++i)
        sum += (double) x[(size_t) (from + i)] * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
    return 2.0 * std::abs (sum) / length;
}

double rms (const std::vector<float>& x, int from, int length)
{
    double sum = 0.0;
    for (int i = from; i < from + length; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / length);
}
} // namespace

TEST (GritStage, FoldKeepsTheLoudnessOfAHalfAmplitudeSine)
{
    const double halfSineRms = 0.5 / std::sqrt (2.0);
    for (const float fold : { 0.25f, 0.5f, 0.75f })
    {
        auto p = sectionsOff();
        p.gritFoldOn = true;
        p.gritFold = fold;
        const auto y = runGrit (p, sine (100.0, 0.5, 24000));
        // Skip the DC blocker's settling; measure whole cycles.
        EXPECT_NEAR (rms (y, 9600, 14400) / halfSineRms, 1.0, 0.05) << "fold " << fold;
        EXPECT_GT (amplitudeAt (y, 300.0, 9600, 14400), 0.02) << "folding adds harmonics";
    }

    GritStage grit;
    grit.prepare (rate);
    auto p = sectionsOff();
    p.gritFold = 0.75f;
    const auto ctl = grit.tickControls (p, 2 * rate);
    EXPECT_FLOAT_EQ (ctl.drive, 8.0f);
    EXPECT_FLOAT_EQ (grit.foldNorm, grit.foldGain[36][0]);
}

TEST (GritStage, FoldAntiderivativeFormAndDcBlocker)
{
    GritStage grit;
    grit.prepare (rate);
    auto p = sectionsOff();
    p.gritFoldOn = true;
    p.gritFold = 0.5f;
    const auto ctl = grit.tickControls (p, 2 * rate);
    ASSERT_EQ (grit.dcCoef, 0.0f) << "the blocker passes everything until the first block sets it";

    // Equal successive inputs use the curve at the midpoint, never 0 / 0.
    grit.foldPrev[0] = 0.3 * ctl.drive;
    const float same = grit.fold (0, 0.3f, ctl, 2);
    EXPECT_NEAR (same, GritStage::foldCurve (0.3 * ctl.drive, 0.0) * grit.foldNorm, 1e-6);

    // A step gives the mean of the curve over the step: the antiderivative quotient.
    grit.foldPrev[0] = 0.0;
    const float step = grit.fold (0, 0.5f, ctl, 2);
    const double c = 0.5 * ctl.drive;
    const double expected = (GritStage::foldAntiderivative (c, 0.0) - GritStage::foldAntiderivative (0.0, 0.0)) / c;
    EXPECT_NEAR (step, expected * grit.foldNorm, 1e-6);

    // A constant input through the folder settles to 0 (8 Hz blocker).
    p.gritFold = 0.3f;
    const auto y = runGrit (p, std::vector<float> (48000, 0.4f));
    EXPECT_GT (std::abs (y[100]), 0.1f);
    EXPECT_LT (std::abs (y.back()), 1e-3f);
}

TEST (GritStage, CrusherQuantisesToItsStepWithHalvesAwayFromZero)
{
    struct Case
    {
        float bits, in, out;
    };
    const float fine = std::ldexp (1.0f, -15);
    const Case cases[] = {
        { 2.0f, 0.2f, 0.0f },   { 2.0f, 0.25f, 0.5f },  { 2.0f, -0.25f, -0.5f }, { 2.0f, 0.74f, 0.5f },
        { 2.0f, 0.76f, 1.0f },  { 16.0f, 0.3f, std::round (0.3f / fine) * fine },
        { 16.0f, 1.5f * fine, 2.0f * fine }, { 16.0f, -0.5f * fine, -fine }, { 4.0f, 0.1f, 0.125f },
    };
    for (const auto& c : cases)
    {
        GritStage grit;
        grit.prepare (rate);
        auto p = sectionsOff();
        p.gritCrushOn = true;
        p.gritBits = c.bits;
        const auto ctl = grit.tickControls (p, 2 * rate);
        EXPECT_FLOAT_EQ (ctl.step, std::ldexp (1.0f, 1 - (int) c.bits));
        float l = c.in, r = -c.in;
        grit.runSections (l, r, ctl, p, 2 * rate);
        EXPECT_EQ (l, c.out) << c.bits << " bits, in " << c.in;
        EXPECT_EQ (r, -c.out);
    }
}

TEST (GritStage, CrusherNoiseFollowsTheBitDepth)
{
    // The quantisation error at the doubled rate is white with step^2 / 12; the decimator keeps half of it.
    const auto x = sine (440.0, 0.8, 24000);
    const auto clean = runGrit (sectionsOff(), x);
    for (const float bits : { 6.0f, 8.0f, 10.0f })
    {
        auto p = sectionsOff();
        p.gritCrushOn = true;
        p.gritBits = bits;
        const auto y = runGrit (p, x);
        std::vector<float> error (y.size());
        for (size_t i = 0; i < y.size(); ++i)
            error[i] = y[i] - clean[i];
        const double expected = std::ldexp (1.0, 1 - (int) bits) / std::sqrt (24.0);
        EXPECT_NEAR (rms (error, 2400, 21600) / expected, 1.0, 0.25) << bits << " bits";
    }
}

TEST (GritStage, RateReducerHoldsAndMirrorsImages)
{
    // 2000 Hz at a 48 kHz base: a new value every 48 processed samples.
    {
        GritStage grit;
        grit.prepare (rate);
        auto p = sectionsOff();
        p.gritRateOn = true;
        p.gritRateHz = 2000.0f;
        int holds = 0;
        float last = -1.0f;
        for (int i = 0; i < 4800; ++i)
        {
            const auto ctl = grit.tickControls (p, 2 * rate);
            float l = (float) i, r = 0.0f;
            grit.runSections (l, r, ctl, p, 2 * rate);
            if (l != last)
                ++holds;
            last = l;
            if (i == 0)
                EXPECT_EQ (l, 0.0f) << "the first sample is taken at once";
        }
        EXPECT_NEAR (holds, 100, 1);
    }

    // A 300 Hz tone held at 2000 Hz gains images at 2000 -+ 300 Hz.
    const auto x = sine (300.0, 0.5, 14400);
    auto p = sectionsOff();
    p.gritRateOn = true;
    p.gritRateHz = 2000.0f;
    const auto held = runGrit (p, x);
    const auto clean = runGrit (sectionsOff(), x);
    const double fundamental = amplitudeAt (held, 300.0, 4800, 9600);
    for (const double image : { 1700.0, 2300.0 })
    {
        const double sinc = std::abs (std::sin (M_PI * image / 2000.0) / (M_PI * image / 2000.0));
        const double expected = 0.5 * sinc;
        EXPECT_NEAR (amplitudeAt (held, image, 4800, 9600), expected, 0.2 * expected) << image;
        EXPECT_LT (amplitudeAt (clean, image, 4800, 9600), 1e-4) << image;
    }
    EXPECT_NEAR (fundamental, 0.5 * std::sin (M_PI * 0.15) / (M_PI * 0.15), 0.03);

    // At or above 0.999 of the base rate every sample is taken: the section passes the signal.
    p.gritRateHz = 48000.0f;
    const auto passed = runGrit (p, x);
    EXPECT_EQ (passed, clean);
}

TEST (GritStage, DryMixPassesTheResamplingFiltersOnly)
{
    auto p = sectionsOff();
    p.gritFoldOn = p.gritCrushOn = p.gritRateOn = true;
    p.gritFold = 0.7f;
    p.gritBits = 3.0f;
    p.gritRateHz = 3000.0f;
    p.gritMix = 0.0f;
    const auto x = sine (1000.0, 0.7, 2000);
    const auto y = runGrit (p, x);

    tovra::fx::HalfBand2x up, down;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const auto [a, b] = up.upsample (x[i]);
        ASSERT_EQ (y[i], down.downsample (a, b)) << i;
    }
}

TEST (GritStage, SwitchedOffFolderTracksTheDrivenInput)
{
    GritStage grit;
    grit.prepare (rate);
    auto p = sectionsOff();
    p.gritFold = 0.5f;
    p.gritFoldOn = false;
    const auto ctl = grit.tickControls (p, 2 * rate);
    float l = 0.37f, r = -0.2f;
    grit.runSections (l, r, ctl, p, 2 * rate);
    EXPECT_DOUBLE_EQ (grit.foldPrev[0], (double) ctl.drive * 0.37f);
    EXPECT_DOUBLE_EQ (grit.foldPrev[1], (double) ctl.drive * -0.2f);
    EXPECT_EQ (l, 0.37f);

    // Switching it on again fades in over 3 ms instead of jumping.
    p.gritFoldOn = true;
    const auto next = grit.tickControls (p, 2 * rate);
    EXPECT_GT (next.foldMix, 0.0f);
    EXPECT_LT (next.foldMix, 0.01f);
}

// processBlock works a block in passes, both channels and both sub-samples at once; sample for sample it
// gives what upsampling, runSections on each sub-sample and decimation give one sample at a time.
TEST (GritStage, BlockGivesWhatTheSectionsGiveSampleBySample)
{
    GritParams p;
    p.gritOn = p.gritFoldOn = p.gritCrushOn = p.gritRateOn = true;
    p.gritFold = 0.6f;
    p.gritBits = 7.3f;
    p.gritRateHz = 9000.0f;
    p.gritMix = 0.8f;

    GritStage block, single;
    block.prepare (rate);
    single.prepare (rate);
    tovra::fx::HalfBand2x upL, upR, downL, downR;
    const double processingRate = 2.0 * rate;

    auto left = sine (700.0, 0.7, 3000), right = sine (1900.0, 0.4, 3000);
    auto expectedL = left, expectedR = right;
    for (int start = 0; start < 3000; start += 1000)
    {
        // A change of drive on the way, so the controls glide inside a block.
        if (start == 2000)
            p.gritFold = 0.3f;
        block.processBlock (left.data() + start, right.data() + start, 1000, p);

        single.dcCoef = block.dcCoef;
        single.dcK = block.dcK;
        for (int i = start; i < start + 1000; ++i)
        {
            const auto ctl = single.tickControls (p, processingRate);
            auto [aL, bL] = upL.upsample (expectedL[(size_t) i]);
            auto [aR, bR] = upR.upsample (expectedR[(size_t) i]);
            single.runSections (aL, aR, ctl, p, processingRate);
            single.runSections (bL, bR, ctl, p, processingRate);
            expectedL[(size_t) i] = downL.downsample (aL, bL);
            expectedR[(size_t) i] = downR.downsample (aR, bR);
        }
    }
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], expectedL[i]) << i;
        ASSERT_EQ (right[i], expectedR[i]) << i;
    }
}
