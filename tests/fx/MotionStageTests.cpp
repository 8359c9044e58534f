/*
 * Feeds sines, noise, impulses and DC bursts through a MotionStage and checks the output against
 * values worked out from theory or against another run of the stage. Tests call run, which hands
 * the stage consecutive blocks and overwrites the signal in place. Delay, feedback and fade state
 * stays in the stage between blocks, so tests split run at a chosen sample to change parameters
 * while that state carries on. Frequency checks go through sineGain, which starts from a newly
 * prepared stage for each measurement.
 */
#include <gtest/gtest.h>
#include "fx/MotionStage.h"
#include <cmath>
#include <complex>
#include <random>
#include <vector>

using tovra::fx::MotionParams;
using tovra::fx::MotionStage;

namespace
{
enum Mode
{
    Jet = 0,
    Phase = 1,
    Ensemble = 2
};

// A baseHz of 0 stands for no tracked pitch, where the stage falls back to 440 Hz. The negative
// motionPhase leaves the oscillator free-running instead of following a given phase.
MotionParams motionParams (int mode, float depth, float feedback, float mix, float baseHz = 0.0f)
{
    MotionParams p;
    p.motionOn = true;
    p.motionMode = mode;
    p.motionRateHz = 1.0f;
    p.motionDepth = depth;
    p.motionFeedback = feedback;
    p.motionMix = mix;
    p.motionBaseHz = baseHz;
    p.motionPhase = -1.0;
    return p;
}

// Both channels must have the same length, because run takes its end from left alone.
struct Stereo
{
    std::vector<float> left, right;
};

// Processes a stereo signal in place in blocks of `block` samples.
void run (MotionStage& stage, Stereo& x, const MotionParams& p, int from = 0, int to = -1, int block = 256)
{
    // A negative end means the whole signal. Blocks are counted from `from`, and the last one is
    // cut at `to`, so a parameter change between two calls lands on an exact sample.
    if (to < 0)
        to = (int) x.left.size();
    for (int i = from; i < to; i += block)
    {
        const int n = std::min (block, to - i);
        float* channels[2] = { x.left.data() + i, x.right.data() + i };
        // This AudioBuffer refers to the vectors' memory instead of owning a copy, which is why
        // the stage's output ends up in x.
        juce::AudioBuffer<float> view (channels, 2, n);
        stage.process (view, p);
    }
}

Stereo sine (double hz, double rate, int n)
{
    Stereo x { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
        x.left[(size_t) i] = x.right[(size_t) i] = (float) std::sin (2.0 * M_PI * hz * i / rate);
    return x;
}

// The same seed gives the same signal, so separate renders can be compared sample for sample. The
// channels get different values.
Stereo noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    Stereo x { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        x.left[(size_t) i] = d (rng);
        x.right[(size_t) i] = d (rng);
    }
    return x;
}

// Gain of a unit sine through the stage, measured over the second half of `seconds`.
double sineGain (const MotionParams& p, double hz, double rate = 48000.0, double seconds = 0.5)
{
    MotionStage stage;
    stage.prepare (rate, 512);
    const int n = (int) (seconds * rate);
    auto x = sine (hz, rate, n);
    run (stage, x, p);
    std::complex<double> sum;
    // Skipping the first half leaves the stage time to settle before the measurement starts.
    const int from = n / 2;
    // Correlates with a complex exponential, so the result does not depend on the phase shift
    // through the stage. Other frequencies cancel best over whole periods: 440 Hz in the default
    // 12000 samples makes 110.
    for (int i = from; i < n; ++i)
        sum += (double) x.left[(size_t) i] * std::polar (1.0, -2.0 * M_PI * hz * i / rate);
    return 2.0 * std::abs (sum) / (n - from);
}
} // namespace

TEST (MotionStage, ZeroMixReturnsTheInputExactly)
{
    for (const int mode : { Jet, Phase, Ensemble })
    {
        MotionStage stage;
        stage.prepare (48000.0, 512);
        auto x = noise (4096, 7);
        const auto input = x;
        run (stage, x, motionParams (mode, 0.8f, 0.9f, 0.0f, 300.0f));
        // Exact equality on purpose: even a rounding error from blending in a silent wet share
        // would fail.
        EXPECT_EQ (x.left, input.left) << mode;
        EXPECT_EQ (x.right, input.right) << mode;
    }
}

TEST (MotionStage, JetCombSitsOnOnePeriodOfTheTrackedPitch)
{
    struct Case
    {
        float baseHz;
        double peakHz, notchHz, seconds;
    };
    // The comb tracks one octave above the hit (440 Hz without one) and never drops below 15 Hz.
    const Case cases[] = { { 0.0f, 440.0, 220.0, 0.5 }, { 220.0f, 440.0, 660.0, 0.5 },
                           { 110.0f, 220.0, 330.0, 0.5 }, { 3.0f, 30.0, 22.5, 4.0 } };
    for (const auto& c : cases)
    {
        // Mix 0.5 weighs dry and delayed signal equally, which a full cancellation needs; depth 0
        // holds the comb still.
        const auto p = motionParams (Jet, 0.0f, 0.0f, 0.5f, c.baseHz);
        EXPECT_NEAR (sineGain (p, c.peakHz, 48000.0, c.seconds), 1.0, 0.01) << c.baseHz;
        EXPECT_LT (sineGain (p, c.notchHz, 48000.0, c.seconds), 0.01) << c.baseHz;
    }
}

TEST (MotionStage, PhaserNotchesLieWhereEightStagesTurnAnOddHalfCycle)
{
    // Eight first-order all-passes at fc: the sum with the dry signal peaks at fc (720 degrees) and cancels
    // where each stage turns 22.5, 67.5, 112.5 or 157.5 degrees.
    const double rate = 48000.0, fc = 880.0;
    const auto p = motionParams (Phase, 0.0f, 0.0f, 0.5f, 440.0f);
    EXPECT_NEAR (sineGain (p, fc), 1.0, 0.01);
    // A digital first-order all-pass turns by 2 atan (tan (pi f / rate) / tan (pi fc / rate)), so
    // the notch formula below has to work with the warped frequency.
    const double warpedFc = std::tan (M_PI * fc / rate);
    for (const double degrees : { 22.5, 67.5, 112.5, 157.5 })
    {
        // Solves that phase for f; degrees * pi / 360 is half the angle in radians. For 22.5
        // degrees, eight stages turn 180 in total and the notch falls near 175 Hz.
        const double notch = rate / M_PI * std::atan (std::tan (degrees * M_PI / 360.0) * warpedFc);
        EXPECT_LT (sineGain (p, notch), 0.02) << notch;
    }
}

TEST (MotionStage, EnsembleTapsReadTwelveMillisecondsBack)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        MotionStage stage;
        stage.prepare (rate, 512);
        Stereo x { std::vector<float> (2048), std::vector<float> (2048) };
        x.left[0] = x.right[0] = 1.0f;
        run (stage, x, motionParams (Ensemble, 0.0f, 0.0f, 1.0f));

        // At 48 kHz the delay is 576 samples with f = 0, so the expected peak is 1. At 44.1 kHz it
        // is 529.2, so f is about 0.2 and the peak about 0.912.
        const double delay = 0.012 * rate;
        const int i = (int) delay;
        const float f = (float) (delay - i);
        // The Hermite read of an impulse at fraction f between two samples.
        EXPECT_NEAR (x.left[(size_t) i], 1.0f + f * (f * (-2.5f + 1.5f * f)), 1e-4) << rate;
        // The interpolation spreads the impulse over neighbouring samples, so a few around i are
        // left out of the silence check.
        for (size_t k = 0; k < x.left.size(); ++k)
            if (k + 2 < (size_t) i || k > (size_t) i + 3)
                ASSERT_NEAR (x.left[k], 0.0f, 1e-7f) << rate << " at " << k; // cos (pi / 2) leaks ~4e-8 of the dry
    }

    // With depth the three taps spread around 12 ms, within +-2.7 ms.
    MotionStage stage;
    stage.prepare (48000.0, 512);
    Stereo x { std::vector<float> (2048), std::vector<float> (2048) };
    x.left[0] = x.right[0] = 1.0f;
    run (stage, x, motionParams (Ensemble, 1.0f, 0.0f, 1.0f));
    double inside = 0.0, outside = 0.0;
    // 2.7 ms is about 130 samples, so 440 to 712 allows 136 on either side of 576 and leaves room
    // for the interpolation. Starting at 1 skips the tiny dry leak at sample 0, which would break
    // the exact zero below.
    for (size_t k = 1; k < x.left.size(); ++k)
        (k >= 440 && k <= 712 ? inside : outside) += std::abs (x.left[k]) + std::abs (x.right[k]);
    EXPECT_GT (inside, 0.5);
    EXPECT_EQ (outside, 0.0);
}

TEST (MotionStage, ModeChangeCrossfadesOverTwentyMilliseconds)
{
    const int n = 8192, switchAt = 2048;
    const auto input = noise (n, 11);
    const auto jet = motionParams (Jet, 0.6f, 0.5f, 0.8f, 200.0f);
    auto ensemble = jet;
    ensemble.motionMode = Ensemble;

    // Stage a stays on Jet and b on Ensemble from the first sample; c switches between them and is
    // checked against both.
    MotionStage a, b, c;
    for (auto* s : { &a, &b, &c })
        s->prepare (48000.0, 512);
    auto outA = input, outB = input, outC = input;
    run (a, outA, jet);
    run (b, outB, ensemble);
    run (c, outC, jet, 0, switchAt);
    // 900 samples fall short of the 960 that 20 ms take at 48 kHz, so the fade must still be
    // running.
    run (c, outC, ensemble, switchAt, switchAt + 900, 900);
    EXPECT_TRUE (c.isCrossfading());
    run (c, outC, ensemble, switchAt + 900, n);
    EXPECT_FALSE (c.isCrossfading());
    EXPECT_EQ (c.currentMode(), Ensemble);

    // Both modes render during the fade; the incoming one rises linearly from 0.
    float p = 0.0f;
    // Added up in float to follow the ramp; rounding may move its end by a sample, hence the
    // tolerance of 1 on the length.
    const float step = (float) (1.0 / (0.02 * 48000.0));
    int k = switchAt;
    for (; p < 1.0f; ++k)
    {
        const float expected = outA.left[(size_t) k] + (outB.left[(size_t) k] - outA.left[(size_t) k]) * p;
        ASSERT_NEAR (outC.left[(size_t) k], expected, 1e-6) << k;
        p += step;
    }
    EXPECT_NEAR (k - switchAt, 960, 1);
    // After the fade c must equal b exactly, although c only switched to Ensemble at switchAt
    // while b ran it from the start.
    for (; k < n; ++k)
        ASSERT_EQ (outC.left[(size_t) k], outB.left[(size_t) k]) << k;
    for (int i = 0; i < switchAt; ++i)
        ASSERT_EQ (outC.left[(size_t) i], outA.left[(size_t) i]);
}

TEST (MotionStage, SecondChangeDuringAFadeRetargetsTheIncomingSlot)
{
    MotionStage stage;
    stage.prepare (48000.0, 512);
    auto x = noise (4800, 3);
    auto p = motionParams (Jet, 0.5f, 0.3f, 0.7f);
    run (stage, x, p, 0, 1000);
    p.motionMode = Ensemble;
    // The fade begins at sample 1000, so 240 of its 960 samples are done when the mode changes
    // again.
    run (stage, x, p, 1000, 1240, 240);
    p.motionMode = Phase;
    run (stage, x, p, 1240, 1900, 660);
    EXPECT_TRUE (stage.isCrossfading()) << "the fade is not restarted";
    EXPECT_EQ (stage.incomingMode(), Phase);
    // This ends 970 samples after the fade began, just past its length. A fade restarted at 1240
    // would run until 2200 and fail the next check.
    run (stage, x, p, 1900, 1970, 70);
    EXPECT_FALSE (stage.isCrossfading());
    EXPECT_EQ (stage.currentMode(), Phase);
    for (float v : x.left)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (MotionStage, FeedbackTailsDieAwayWithoutDc)
{
    for (const int mode : { Jet, Phase })
        for (const float feedback : { -0.95f, 0.95f })
        {
            MotionStage stage;
            stage.prepare (48000.0, 512);
            const int n = 48000 * 3;
            Stereo x { std::vector<float> ((size_t) n, 0.0f), std::vector<float> ((size_t) n, 0.0f) };
            for (int i = 0; i < 4800; ++i)
                x.left[(size_t) i] = x.right[(size_t) i] = 1.0f; // a DC burst
            // At 0.95 of either sign the loop loses little per pass, so an offset that kept
            // circulating would still show in the last 100 ms.
            run (stage, x, motionParams (mode, 0.5f, feedback, 1.0f, 150.0f));
            float early = 0.0f, late = 0.0f;
            for (int i = 4800; i < 9600; ++i)
                early = std::max (early, std::abs (x.left[(size_t) i]));
            for (int i = n - 4800; i < n; ++i)
                late = std::max (late, std::max (std::abs (x.left[(size_t) i]), std::abs (x.right[(size_t) i])));
            // Shows that a tail exists at all; a stage that went silent at once would otherwise
            // pass the check on late.
            EXPECT_GT (early, 1e-3f) << mode << " " << feedback;
            EXPECT_LT (late, 1e-5f) << mode << " " << feedback;
        }
}

TEST (MotionStage, SwitchingOffAndOnRestartsFromSilence)
{
    MotionStage stage;
    stage.prepare (48000.0, 512);
    auto p = motionParams (Jet, 0.5f, 0.9f, 1.0f);
    auto burst = noise (2048, 5);
    run (stage, burst, p);

    // One channel: untouched and inactive.
    juce::AudioBuffer<float> mono (1, 64);
    // JUCE does not zero a newly sized buffer.
    mono.clear();
    mono.setSample (0, 3, 0.5f);
    stage.process (mono, p);
    EXPECT_FALSE (stage.isActive());
    EXPECT_EQ (mono.getSample (0, 3), 0.5f);

    // Off for a block, then on: the tail is gone.
    p.motionOn = false;
    Stereo silence { std::vector<float> (1024, 0.0f), std::vector<float> (1024, 0.0f) };
    run (stage, silence, p);
    p.motionOn = true;
    // The input is pure silence, so a nonzero sample here could only come from state kept from the
    // burst.
    run (stage, silence, p);
    for (float v : silence.left)
        ASSERT_EQ (v, 0.0f);
    EXPECT_TRUE (stage.isActive());
}

// The stage works a block in pieces and takes Jet four samples at a time where its comb reaches back past
// them: whatever the block size, every mode renders the same samples, for combs short and long and through
// a mode change.
TEST (MotionStage, RendersTheSameInAnyBlockSize)
{
    struct Case
    {
        int mode;
        float baseHz;
        int changeTo; // a second mode a third of the way in, or -1
    };
    // By the octave-up rule the three Jet combs have periods of about 109, 6 and 2.7 samples
    // before the sweep moves them, so the last is shorter than a group of four.
    const Case cases[] = { { Jet, 220.0f, -1 }, { Jet, 4000.0f, -1 }, { Jet, 9000.0f, -1 }, { Phase, 300.0f, -1 },
                           { Ensemble, 300.0f, -1 }, { Jet, 300.0f, Phase }, { Phase, 300.0f, Jet } };
    for (const auto& c : cases)
    {
        auto render = [&c] (int block)
        {
            MotionStage stage;
            stage.prepare (48000.0, 512);
            auto x = noise (6000, 11);
            auto p = motionParams (c.mode, 0.6f, 0.8f, 0.7f, c.baseHz);
            p.motionRateHz = 3.0f;
            // Ending this run at 2000 makes the change land on the same sample for each block
            // size; with blocks of 37 the last one holds only 2 samples.
            run (stage, x, p, 0, 2000, block);
            if (c.changeTo >= 0)
                p.motionMode = c.changeTo;
            p.motionDepth = 0.3f; // the controls glide from here on
            run (stage, x, p, 2000, 6000, block);
            return x;
        };
        const auto whole = render (512);
        for (int block : { 1, 37 })
        {
            const auto pieces = render (block);
            // No tolerance: grouping and piece borders must not alter even the rounding.
            EXPECT_EQ (pieces.left, whole.left) << "mode " << c.mode << " base " << c.baseHz << " block " << block;
            EXPECT_EQ (pieces.right, whole.right) << "mode " << c.mode << " base " << c.baseHz << " block " << block;
        }
    }
}
