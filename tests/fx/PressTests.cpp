#include <gtest/gtest.h>
#include "fx/DynamicsDsp.h"
#include "support/AllocationGuard.h"
#include "SweepPressRelaySignals.h"

using orlam::fx::DynamicsDsp;
using orlam::fx::MiniStripParams;

namespace
{
enum Mode { drum, glue, vocal, multi };
const char* const modeNames[] = { "Drum", "Glue", "Vocal", "Multi" };

MiniStripParams pressParams (int mode, float amount, float mix = 1.0f, bool outClip = true)
{
    MiniStripParams p;
    p.pressOn = true;
    p.pressMode = mode;
    p.pressAmount = amount;
    p.pressMix = mix;
    p.outClipOn = outClip;
    return p;
}

void runNoise (DynamicsDsp& d, const MiniStripParams& p, int blocks, std::mt19937& rng, float amplitude)
{
    juce::AudioBuffer<float> b (2, 512);
    for (int i = 0; i < blocks; ++i)
    {
        sprtest::fillNoise (b, rng, amplitude);
        d.process (b, p);
    }
}
} // namespace

// Steady gain of a 1 kHz tone (RMS level 20 log10(A / sqrt 2)): make-up is the reduction a -6 dB level would
// get; threshold -40 dB x amount. The guard's switch is off so the clipper stays out of the way.
TEST (Press, SteadyGainFollowsTheCurveAndMakeUp)
{
    struct Case { int mode; float amount, amplitude; double expectedDb; const char* what; };
    const Case cases[] = {
        { drum, 0.5f, 0.1f, 10.5, "below threshold: make-up alone, 0.75 x 14 dB" },
        { drum, 0.5f, 0.5f, 10.5 - 0.75 * (20.0 * std::log10 (0.5 / std::sqrt (2.0)) + 20.0), "4:1 above -20 dB" },
        { drum, 0.0f, 0.5f, 0.0, "amount 0: no threshold crossed, no make-up" },
        { drum, 1.0f, 0.01f, 24.0, "make-up limited to 24 dB" },
        { glue, 0.5f, 0.5f, 10.5 - 0.75 * (20.0 * std::log10 (0.5 / std::sqrt (2.0)) + 20.0), "dual release settles to the curve" },
        { glue, 0.0f, 0.5f, 0.0, "-9 dB stays under the 10 dB knee" },
        { vocal, 0.0f, 0.1f, 0.0833, "the 16 dB knee gives make-up at amount 0" },
        { vocal, 1.0f, 0.1f, (2.0 / 3.0) * 34.0 - (2.0 / 3.0) * (20.0 * std::log10 (0.1 / std::sqrt (2.0)) + 40.0), "3:1 above -40 dB" },
    };
    for (const auto& c : cases)
    {
        DynamicsDsp d;
        d.prepare (48000.0, 512, 2);
        const double db = sprtest::toneGainDb (d, pressParams (c.mode, c.amount, 1.0f, false), 48000.0, 1000.0, c.amplitude, 1.0, 0.3);
        EXPECT_NEAR (db, c.expectedDb, 0.25) << modeNames[c.mode] << ": " << c.what;
    }
}

TEST (Press, MultiCompressesLoudBandsAndLiftsQuietOnes)
{
    auto gain = [] (float amount, double hz, float amplitude)
    {
        DynamicsDsp d;
        d.prepare (48000.0, 512, 2);
        return sprtest::toneGainDb (d, pressParams (multi, amount, 1.0f, false), 48000.0, hz, amplitude, 1.5, 0.5);
    };

    // Amount 0: the three bands sum to an all-pass, flat at every frequency.
    for (double hz : { 40.0, 120.0, 700.0, 2500.0, 9000.0 })
        EXPECT_NEAR (gain (0.0f, hz, 0.3f), 0.0, 0.05) << hz;

    for (double hz : { 60.0, 1000.0, 8000.0 })
    {
        // Loud: well above every band threshold, pulled down.
        const double loud = gain (1.0f, hz, 0.5f);
        EXPECT_LT (loud, -5.0) << hz;
        EXPECT_GT (loud, -12.0) << hz;
        // Quiet: below the lower threshold, lifted, never past the 18 dB limit.
        const double quiet = gain (1.0f, hz, 0.003f);
        EXPECT_GT (quiet, 10.0) << hz;
        EXPECT_LT (quiet, 18.0) << hz;
        // Near silence (follower under -62 dB): left alone.
        EXPECT_NEAR (gain (1.0f, hz, 0.0005f), 0.0, 0.05) << hz;
        // Half the amount, half the lift in dB.
        EXPECT_NEAR (gain (0.5f, hz, 0.003f), quiet / 2.0, 1.0) << hz;
    }
}

TEST (Press, MixZeroPassesTheInputExactly)
{
    std::mt19937 rng (sprtest::testSeed (21));
    for (int mode = drum; mode <= multi; ++mode)
    {
        DynamicsDsp d;
        d.prepare (48000.0, 512, 2);
        const auto p = pressParams (mode, 1.0f, 0.0f);
        runNoise (d, p, 4, rng, 2.0f); // past the 20 ms mix glide

        juce::AudioBuffer<float> in (2, 512);
        sprtest::fillNoise (in, rng, 2.0f);
        juce::AudioBuffer<float> out (in);
        d.process (out, p);
        EXPECT_TRUE (sprtest::identical (in, out, 0) && sprtest::identical (in, out, 1)) << modeNames[mode];
    }
}

// With the guard's switch on nothing leaves Press above -0.3 dBFS, at any rate and in any mode; below the
// clipper's knee (0.65 of the ceiling) samples pass untouched.
TEST (Press, OutputStaysUnderTheCeiling)
{
    std::mt19937 rng (sprtest::testSeed (23));
    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int mode = drum; mode <= multi; ++mode)
            for (bool clipOn : { true, false })
            {
                DynamicsDsp d;
                d.prepare (rate, 512, 2);
                juce::AudioBuffer<float> b (2, 512);
                float worst = 0.0f;
                bool finite = true;
                for (int i = 0; i < (int) (0.3 * rate / 512); ++i)
                {
                    sprtest::fillNoise (b, rng, i % 8 < 4 ? 40.0f : 0.001f);
                    d.process (b, pressParams (mode, 1.0f, 1.0f, clipOn));
                    worst = std::max (worst, sprtest::peak (b));
                    finite = finite && sprtest::allFinite (b);
                }
                EXPECT_TRUE (finite);
                const float ceiling = std::pow (10.0f, (clipOn ? -0.3f : 24.0f) / 20.0f); // 0.96605 or 15.849
                EXPECT_LE (worst, ceiling * (1.0f + 1e-6f)) << modeNames[mode] << " at " << rate;
                EXPECT_GT (worst, 0.95f * ceiling) << modeNames[mode] << " at " << rate;
            }

    // Drum at amount 0: no reduction and no make-up, so a 0.62 peak passes bit for bit under the clipper.
    DynamicsDsp d;
    d.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> in (2, 4800);
    for (int i = 0; i < 4800; ++i)
        for (int c = 0; c < 2; ++c)
            in.setSample (c, i, 0.62f * (float) std::sin (2.0 * M_PI * 100.0 * i / 48000.0));
    juce::AudioBuffer<float> out (in);
    d.process (out, pressParams (drum, 0.0f));
    EXPECT_TRUE (sprtest::identical (in, out, 0) && sprtest::identical (in, out, 1));
}

TEST (Press, SilenceStaysSilent)
{
    for (int mode = drum; mode <= multi; ++mode)
    {
        DynamicsDsp d;
        d.prepare (48000.0, 512, 2);
        juce::AudioBuffer<float> b (2, 512);
        for (int i = 0; i < 20; ++i)
        {
            b.clear();
            d.process (b, pressParams (mode, 1.0f));
            EXPECT_EQ (sprtest::peak (b), 0.0f) << modeNames[mode];
        }
    }
}

// A one-channel buffer is detected and written on channel 0 alone, exactly as the left of a stereo buffer
// whose two channels are equal.
TEST (Press, MonoMatchesTheLeftOfEqualStereo)
{
    std::mt19937 rng (sprtest::testSeed (29));
    for (int mode = drum; mode <= multi; ++mode)
    {
        DynamicsDsp mono, stereo;
        mono.prepare (48000.0, 512, 2);
        stereo.prepare (48000.0, 512, 2);
        juce::AudioBuffer<float> m (1, 512), s (2, 512);
        for (int block = 0; block < 10; ++block)
        {
            sprtest::fillNoise (m, rng, block % 2 ? 0.8f : 0.05f);
            s.copyFrom (0, 0, m, 0, 0, 512);
            s.copyFrom (1, 0, m, 0, 0, 512);
            mono.process (m, pressParams (mode, 0.8f));
            stereo.process (s, pressParams (mode, 0.8f));
            ASSERT_TRUE (sprtest::identical (m, s, 0)) << modeNames[mode];
        }
    }
}

TEST (Press, ModeChangesKeepOrClearTheBroadbandEnvelope)
{
    std::mt19937 rng (sprtest::testSeed (31));
    juce::AudioBuffer<float> silence (2, 1);

    auto reductionAfterSwitch = [&] (int from, std::initializer_list<int> then)
    {
        DynamicsDsp d;
        d.prepare (48000.0, 512, 2);
        runNoise (d, pressParams (from, 1.0f), 40, rng, 0.9f);
        for (int mode : then)
        {
            silence.clear();
            d.process (silence, pressParams (mode, 1.0f));
        }
        return d.gainReductionDb();
    };
    EXPECT_GT (reductionAfterSwitch (glue, { drum }), 10.0f);               // among the broadband modes it is kept
    EXPECT_EQ (reductionAfterSwitch (drum, { multi, drum }), 0.0f);        // leaving Multi clears it
}

TEST (Press, ProcessingDoesNotAllocate)
{
    std::mt19937 rng (sprtest::testSeed (37));
    DynamicsDsp d;
    d.prepare (48000.0, 512, 2);
    runNoise (d, pressParams (drum, 0.5f), 1, rng, 0.5f);

    testsupport::ScopedNoAllocation guard;
    for (int mode = drum; mode <= multi; ++mode)
        runNoise (d, pressParams (mode, 0.7f, 0.6f), 3, rng, 0.5f);
    d.reset();
    runNoise (d, pressParams (multi, 0.3f), 2, rng, 0.5f);
    EXPECT_EQ (guard.counts().allocations, 0);
    EXPECT_EQ (guard.counts().frees, 0);
}
