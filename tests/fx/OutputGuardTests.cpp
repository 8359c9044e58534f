/*
 * Checks an output stage that holds samples within +-1, either by clipping each one or by scaling
 * the first two channels with one shared gain that drops at a peak and then recovers
 * exponentially. Each test prepares a guard, runs buffers through process, which edits them in
 * place, and compares the samples and the guard's public state with values worked out by hand. The
 * gain carries over from one block to the next, so within a test the order of the calls decides
 * what is expected.
 */
#include "support/Seed.h"
#include <gtest/gtest.h>
#include "fx/OutputGuard.h"
#include <cmath>
#include <cstdlib>
#include <random>

using koband::OutputGuard;
using koband::OutputGuardParams;

namespace
{
using testsupport::seedFromEnvironment;

juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    // The sized constructor leaves the sample memory uninitialised, so without this the samples a
    // test does not set would be arbitrary.
    buffer.clear();
    return buffer;
}

constexpr OutputGuardParams clipMode { true, 0 };
constexpr OutputGuardParams limitMode { true, 1 };
} // namespace

TEST (OutputGuard, CeilingHoldsOnRandomInputInBothModes)
{
    const unsigned seed = seedFromEnvironment();
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> wide (-8.0f, 8.0f);
    // Block lengths vary down to a single sample, so the gain has to carry correctly across uneven
    // block boundaries.
    std::uniform_int_distribution<int> blockSize (1, 700);

    for (const auto& params : { clipMode, limitMode })
    {
        OutputGuard guard;
        guard.prepare (48000.0);
        for (int block = 0; block < 200; ++block)
        {
            juce::AudioBuffer<float> buffer (2, blockSize (rng));
            // Alternate loud and quiet stretches so the limiter also releases between peaks.
            const float scale = (block % 3 == 0) ? 0.1f : 1.0f;
            // Scaled samples stay within +-0.8, under the ceiling, while full-scale ones reach 8
            // and need a gain near 0.125. Sizes and samples come from the same generator, so
            // changing the order of the draws changes the data a seed gives.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, wide (rng) * scale);

            guard.process (buffer, params);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_LE (std::abs (buffer.getSample (ch, i)), 1.0f)
                        << "seed " << seed << " mode " << params.mode << " block " << block;
            ASSERT_LE (guard.gain, 1.0f) << "seed " << seed;
            ASSERT_GT (guard.gain, 0.0f) << "seed " << seed;
        }
    }
}

TEST (OutputGuard, LimitScalesThePeakSampleAndReleasesOnTheCoefficient)
{
    OutputGuard guard;
    guard.prepare (44100.0);
    EXPECT_FLOAT_EQ (guard.releaseCoef, 0.99962217f);

    auto buffer = silence (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        buffer.setSample (0, i, i == 0 ? 2.0f : 0.25f);
        buffer.setSample (1, i, i == 0 ? 0.5f : -0.25f);
    }
    guard.process (buffer, limitMode);

    // The peak of 2.0 sets the gain to 0.5 on that very sample. The right channel's 0.5 is halved
    // as well, although it is under the ceiling, because both sides share the gain.
    EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.25f);
    for (int k = 1; k < 64; ++k)
    {
        // The distance to unity starts at 0.5 and is multiplied by the coefficient once per
        // sample: at k = 1 the gain is about 0.50019, so 0.25 becomes about 0.12505.
        const double expectedGain = 1.0 - 0.5 * std::pow ((double) guard.releaseCoef, k);
        EXPECT_NEAR (buffer.getSample (0, k), 0.25 * expectedGain, 1e-6) << k;
        EXPECT_NEAR (buffer.getSample (1, k), -0.25 * expectedGain, 1e-6) << k;
    }
}

TEST (OutputGuard, QuietBlocksClipBoundsAndSwitchingOff)
{
    OutputGuard guard;
    guard.prepare (48000.0);

    // Limit at unity gain leaves an in-range block bit-exact.
    auto quiet = silence (2, 32);
    for (int i = 0; i < 32; ++i)
        for (int ch = 0; ch < 2; ++ch)
            quiet.setSample (ch, i, std::sin (0.3f * (float) i + (float) ch) * (i == 5 ? 1.0f : 0.9f));
    juce::AudioBuffer<float> copy (quiet);
    guard.process (quiet, limitMode);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ (quiet.getSample (ch, i), copy.getSample (ch, i));

    // Clip: exactly +-1 unchanged, +-1.5 to +-1, the limiter gain untouched; all channels clipped.
    guard.gain = 0.5f;
    auto clip = silence (3, 4);
    const float in[4] = { 1.0f, -1.0f, 1.5f, -1.5f }, out[4] = { 1.0f, -1.0f, 1.0f, -1.0f };
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            clip.setSample (ch, i, in[i]);
    guard.process (clip, clipMode);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (clip.getSample (ch, i), out[i]);
    EXPECT_EQ (guard.gain, 0.5f);

    // Off: the buffer passes and the next Limit block starts unattenuated.
    auto loud = silence (2, 2);
    loud.setSample (0, 0, 3.0f);
    guard.process (loud, { false, 1 });
    EXPECT_EQ (loud.getSample (0, 0), 3.0f);
    EXPECT_EQ (guard.gain, 1.0f);

    // One channel in Limit is limited on its own peak; more than two channels: the third is left alone.
    auto mono = silence (1, 1);
    mono.setSample (0, 0, -4.0f);
    guard.process (mono, limitMode);
    EXPECT_EQ (mono.getSample (0, 0), -1.0f);
    // The mono peak left the gain at 0.25. Had it carried over, the 2.0 below would come out near
    // 0.5 instead of 1.0, so this also checks that prepare restores unity.
    guard.prepare (48000.0);
    auto three = silence (3, 1);
    three.setSample (0, 0, 2.0f);
    three.setSample (2, 0, 2.0f);
    guard.process (three, limitMode);
    EXPECT_EQ (three.getSample (0, 0), 1.0f);
    EXPECT_EQ (three.getSample (2, 0), 2.0f);

    // Empty buffers change nothing.
    auto empty = silence (2, 0), none = silence (0, 16);
    guard.process (empty, limitMode);
    guard.process (none, clipMode);
}

TEST (OutputGuard, NonPositiveRateGivesAnInstantReleaseNeverAboveOne)
{
    // Without the guard, exp(-1 / (0.06 x rate)) of a negative rate exceeds 1 and the gain runs away.
    for (const double rate : { 0.0, -1.0, -48000.0, std::nan ("") })
    {
        OutputGuard guard;
        guard.prepare (rate);
        EXPECT_EQ (guard.releaseCoef, 0.0f) << rate;
        EXPECT_EQ (guard.gain, 1.0f);

        // The peak of 4 pulls the gain to 0.25; with a coefficient of 0 the distance to unity
        // vanishes on the next sample, so 0.5 passes unchanged.
        auto buffer = silence (2, 3);
        buffer.setSample (0, 0, 4.0f);
        buffer.setSample (0, 1, 0.5f);
        buffer.setSample (0, 2, 0.5f);
        guard.process (buffer, limitMode);
        EXPECT_EQ (buffer.getSample (0, 0), 1.0f);
        EXPECT_EQ (buffer.getSample (0, 1), 0.5f) << "instant release";
        EXPECT_EQ (guard.gain, 1.0f);
    }

    OutputGuard unprepared;
    EXPECT_FLOAT_EQ (unprepared.releaseCoef, 0.999f);
}

TEST (OutputGuard, ValuesThatAreNotNumbersBecomeSilenceInEveryModeAndWithTheGuardOff)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const auto& params : { clipMode, limitMode, OutputGuardParams { false, 0 } })
    {
        OutputGuard guard;
        guard.prepare (48000.0);
        auto buffer = silence (2, 8);
        const float left[8] = { 0.5f, nan, -inf, 0.25f, inf, -nan, 0.75f, -0.5f };
        for (int i = 0; i < 8; ++i)
        {
            buffer.setSample (0, i, left[i]);
            buffer.setSample (1, i, i == 3 ? nan : 0.1f);
        }

        guard.process (buffer, params);
        // Four bad values on the left and one on the right; the count covers both channels.
        EXPECT_EQ (guard.nonFiniteSamples, 5) << "mode " << params.mode << " on " << params.on;
        const float expected[8] = { 0.5f, 0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.75f, -0.5f };
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (buffer.getSample (0, i), expected[i]) << "mode " << params.mode << " on " << params.on << " sample " << i;
            // At sample 3 only the right value is bad: it becomes 0 while the left keeps its 0.25,
            // so replacement is per sample and not per frame.
            EXPECT_EQ (buffer.getSample (1, i), i == 3 ? 0.0f : 0.1f);
        }
        EXPECT_EQ (guard.gain, 1.0f) << "the limiter's gain never sees them";

        // The next block is clean, and the count says so.
        auto clean = silence (2, 8);
        clean.setSample (0, 0, 0.5f);
        guard.process (clean, params);
        // The count describes the latest block alone; a running total would still read 5 here.
        EXPECT_EQ (guard.nonFiniteSamples, 0);
        EXPECT_EQ (clean.getSample (0, 0), 0.5f);
    }
}
