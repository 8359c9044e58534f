#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>
#include <vector>
#include "fx/FilterDsp.h"
#include "support/AllocationGuard.h"
#include "SweepPressRelaySignals.h"

using orlam::fx::FilterDsp;
using orlam::fx::MiniStripParams;
using orlam::fx::Sweep;

namespace
{
enum Mode { clean, dj, ladder, svf, ms20, sem, comb };
const char* const modeNames[] = { "Clean", "DJ", "Ladder", "SVF", "MS-20", "SEM", "Comb" };

MiniStripParams sweepParams (int mode, float knob, float reso = 0.0f, float drive = 0.0f)
{
    MiniStripParams p;
    p.sweepOn = true;
    p.sweepMode = mode;
    p.sweepKnob = knob;
    p.sweepReso = reso;
    p.sweepDrive = drive;
    return p;
}

// Runs `seconds` of noise through the stage in blocks, so ramps and crossfades settle.
void settle (FilterDsp& f, const MiniStripParams& p, double rate, double seconds, std::mt19937& rng, int block = 512)
{
    juce::AudioBuffer<float> b (2, block);
    for (int done = 0; done < (int) (seconds * rate); done += block)
    {
        sprtest::fillNoise (b, rng, 0.5f);
        f.process (b, p);
    }
}
} // namespace

TEST (Sweep, CentredKnobPassesTheInputExactly)
{
    std::mt19937 rng (sprtest::testSeed (3));
    for (int mode = clean; mode <= comb; ++mode)
    {
        SCOPED_TRACE (modeNames[mode]);
        FilterDsp f;
        f.prepare (48000.0, 512, 2);

        // Settled in the mode with the knob inside the dead band.
        settle (f, sweepParams (mode, 0.015f, 1.0f, 1.0f), 48000.0, 0.1, rng);
        juce::AudioBuffer<float> in (2, 512);
        sprtest::fillNoise (in, rng, 0.8f);
        juce::AudioBuffer<float> out (in);
        f.process (out, sweepParams (mode, -0.01f, 1.0f, 1.0f));
        EXPECT_TRUE (sprtest::identical (in, out, 0) && sprtest::identical (in, out, 1));

        // Fully swept, then switched off and on again with the knob centred: the first block is dry at once.
        settle (f, sweepParams (mode, -1.0f, 1.0f, 1.0f), 48000.0, 0.1, rng);
        f.reset();
        out.makeCopyOf (in);
        f.process (out, sweepParams (mode, 0.0f, 1.0f, 1.0f));
        EXPECT_TRUE (sprtest::identical (in, out, 0) && sprtest::identical (in, out, 1));
    }
}

// Gain of a steady sine per mode: pass band, cutoff (with the Q the mode's resonance gives) and stop band.
// Cutoffs at knob -0.5 are sqrt(20000 x lowest), at +0.5 sqrt(12 x highest).
TEST (Sweep, ToneGainPerMode)
{
    struct Case { int mode; float knob, reso; double hz, loDb, hiDb; const char* what; };
    const Case cases[] = {
        { clean, -0.5f, 0.0f, 100.0, -0.2, 0.2, "pass band" },
        { clean, -0.5f, 0.0f, 632.46, -6.3, -5.7, "24 dB slope: two -3 dB stages at 632 Hz" },
        { clean, -0.5f, 0.0f, 2529.8, -200.0, -40.0, "stop band" },
        { clean, -0.5f, 1.0f, 632.46, 8.7, 9.4, "Q 4 then 0.707 at the cutoff" },
        { clean, 0.5f, 0.0f, 489.9, -6.3, -5.7, "high-pass at 490 Hz" },
        { clean, 0.5f, 0.0f, 4000.0, -0.2, 0.2, "high-pass pass band" },
        { dj, -0.5f, 0.0f, 707.1, 5.6, 6.2, "travel alone raises Q to 1.98" },
        { svf, -0.5f, 0.0f, 632.46, -3.2, -2.8, "12 dB low-pass" },
        { svf, -0.5f, 1.0f, 632.46, 23.8, 24.4, "Q 16" },
        { svf, 0.5f, 0.0f, 464.76, -3.2, -2.8, "12 dB high-pass" },
        { sem, -0.5f, 1.0f, 632.46, 9.8, 10.4, "Q 3.2 on the 1.6 curve" },
        { sem, 0.5f, 0.0f, 4000.0, -0.2, 0.2, "high-pass pass band" },
        { ladder, -0.5f, 0.0f, 100.0, 0.8, 1.4, "pass band" },
        { ladder, -0.5f, 0.0f, 1549.2, -26.0, -20.0, "24 dB per octave above 775 Hz" },
        { ladder, 0.5f, 0.0f, 97.0, -60.0, -45.0, "high-pass stop band" },
        { ms20, -0.5f, 0.0f, 707.1, -3.3, -2.7, "707 Hz, Butterworth loop gain at reso 0" },
        { ms20, -0.5f, 0.0f, 2828.4, -27.0, -21.0, "stop band" },
        { ms20, 0.5f, 0.0f, 1959.6, -0.3, 0.1, "high-pass pass band" },
        { ms20, 0.5f, 0.0f, 122.5, -24.0, -19.0, "high-pass stop band" },
        { comb, 0.25f, 0.0f, 1600.0, -300.0, -60.0, "notch at 800 x 2^(4 x 0.25)" },
        { comb, 0.25f, 0.0f, 3200.0, -1.5, -0.8, "comb peak at twice the notch" },
        { comb, 0.25f, 1.0f, 3200.0, 14.5, 16.5, "feedback raises the comb peak" },
        { comb, 0.25f, 0.0f, 800.0, -4.5, -3.8, "half the notch frequency" },
    };
    for (const auto& c : cases)
    {
        FilterDsp f;
        f.prepare (48000.0, 512, 2);
        const double db = sprtest::toneGainDb (f, sweepParams (c.mode, c.knob, c.reso), 48000.0, c.hz, 0.1f);
        EXPECT_GE (db, c.loDb) << modeNames[c.mode] << " " << c.what;
        EXPECT_LE (db, c.hiDb) << modeNames[c.mode] << " " << c.what;
    }
}

TEST (Sweep, Ms20ResonancePeaksNearTheCutoff)
{
    // A small signal keeps the loop saturation linear; reso 0.7 lifts the cutoff by well over 10 dB.
    auto gain = [] (float reso, double hz)
    {
        FilterDsp f;
        f.prepare (48000.0, 512, 2);
        return sprtest::toneGainDb (f, sweepParams (ms20, -0.5f, reso), 48000.0, hz, 0.001f);
    };
    EXPECT_GT (gain (0.7f, 707.1) - gain (0.0f, 707.1), 12.0);
    EXPECT_LT (gain (0.7f, 2828.4), -20.0);
}

TEST (Sweep, CleanIsSilentAtTheEndsOfTheKnob)
{
    std::mt19937 rng (sprtest::testSeed (5));
    for (float knob : { -1.0f, 1.0f })
    {
        FilterDsp f;
        f.prepare (48000.0, 512, 2);
        settle (f, sweepParams (clean, knob), 48000.0, 0.1, rng);
        juce::AudioBuffer<float> b (2, 512);
        sprtest::fillNoise (b, rng, 1.0f);
        f.process (b, sweepParams (clean, knob));
        EXPECT_EQ (sprtest::peak (b), 0.0f) << knob;
    }
}

// Stepping through all seven modes with a tone playing: each change crossfades over 20 ms, so the output
// never jumps. A hard switch between topologies would step by up to the tone's amplitude.
TEST (Sweep, ModeChangesCrossfadeWithoutClicks)
{
    const double rate = 48000.0;
    FilterDsp f;
    f.prepare (rate, 256, 2);
    const int order[] = { clean, dj, ladder, svf, ms20, sem, comb, clean, ms20, ladder };
    juce::AudioBuffer<float> b (2, 256);
    float previous = 0.0f, largestStep = 0.0f;
    long t = 0;
    for (int mode : order)
        for (int block = 0; block < 19; ++block) // about 100 ms per mode
        {
            for (int i = 0; i < 256; ++i, ++t)
                for (int c = 0; c < 2; ++c)
                    b.setSample (c, i, 0.5f * (float) std::sin (2.0 * M_PI * 150.0 * t / rate));
            f.process (b, sweepParams (mode, -0.3f, 0.3f));
            for (int i = 0; i < 256; ++i)
            {
                if (t > 2000)
                    largestStep = std::max (largestStep, std::abs (b.getSample (0, i) - previous));
                previous = b.getSample (0, i);
            }
        }
    // The tone itself moves by at most 2 pi 150 / 48000 x 0.5 = 0.0098 per sample.
    EXPECT_LT (largestStep, 0.03f);
}

// Switching to Ladder with the knob swept: the ladder starts at the block's cutoff (10.4 kHz here), not at
// whatever cutoff it was last given (200 Hz before its first use) with a 50 ms glide from there, so a 4 kHz
// tone keeps its level through the change.
TEST (Sweep, LadderStartsAtTheCutoffOfItsFirstBlock)
{
    const double rate = 48000.0, hz = 4000.0;
    FilterDsp f;
    f.prepare (rate, 240, 2);
    const float knob = -0.1f;
    sprtest::toneGainDb (f, sweepParams (clean, knob), rate, hz, 0.3f, 0.1, 0.05, 2, 240);

    // Energy per 5 ms block after the switch.
    juce::AudioBuffer<float> b (2, 240);
    std::vector<double> energy;
    for (int block = 0; block < 40; ++block)
    {
        for (int i = 0; i < 240; ++i)
            for (int c = 0; c < 2; ++c)
                b.setSample (c, i, 0.3f * (float) std::sin (2.0 * M_PI * hz * (block * 240 + i) / rate));
        f.process (b, sweepParams (ladder, knob));
        double e = 0.0;
        for (int i = 0; i < 240; ++i)
            e += (double) b.getSample (0, i) * b.getSample (0, i);
        energy.push_back (e);
    }
    const double settled = energy.back();
    for (int block = 1; block < 8; ++block)
        EXPECT_GT (10.0 * std::log10 (energy[(size_t) block] / settled), -1.5) << "at " << block * 5 << " ms";
}

TEST (Sweep, FiltersAtMostTwoChannels)
{
    std::mt19937 rng (sprtest::testSeed (7));
    for (int mode : { ms20, comb, ladder, svf })
    {
        SCOPED_TRACE (modeNames[mode]);
        FilterDsp f;
        f.prepare (48000.0, 512, 4);
        juce::AudioBuffer<float> in (4, 512);
        for (int block = 0; block < 8; ++block)
        {
            sprtest::fillNoise (in, rng, 0.5f);
            juce::AudioBuffer<float> out (in);
            f.process (out, sweepParams (mode, -0.5f, 0.5f, 0.5f));
            EXPECT_FALSE (sprtest::identical (in, out, 0));
            EXPECT_FALSE (sprtest::identical (in, out, 1));
            EXPECT_TRUE (sprtest::identical (in, out, 2));
            EXPECT_TRUE (sprtest::identical (in, out, 3));
        }

        // Prepared for one channel: a second channel passes untouched.
        FilterDsp mono;
        mono.prepare (48000.0, 512, 1);
        juce::AudioBuffer<float> out (in);
        mono.process (out, sweepParams (mode, -0.5f));
        EXPECT_FALSE (sprtest::identical (in, out, 0));
        EXPECT_TRUE (sprtest::identical (in, out, 1));
    }
}

// A block longer than the prepared maximum is filtered in pieces, exactly as if the host had split it.
TEST (Sweep, LongBlockIsFilteredInPieces)
{
    std::mt19937 rng (sprtest::testSeed (9));
    for (int mode = clean; mode <= comb; ++mode)
    {
        SCOPED_TRACE (modeNames[mode]);
        FilterDsp whole, split;
        whole.prepare (48000.0, 64, 2);
        split.prepare (48000.0, 64, 2);
        const auto p = sweepParams (mode, -0.4f, 0.6f, 0.3f);

        juce::AudioBuffer<float> in (2, 1000);
        sprtest::fillNoise (in, rng, 0.5f);
        juce::AudioBuffer<float> out (in);
        whole.process (out, p);

        juce::AudioBuffer<float> expected (in);
        for (int start = 0; start < 1000; start += 64)
        {
            const int n = std::min (64, 1000 - start);
            juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, start, n);
            split.process (piece, p);
        }
        EXPECT_FALSE (sprtest::identical (in, out, 0));
        EXPECT_TRUE (sprtest::identical (expected, out, 0) && sprtest::identical (expected, out, 1));
    }
}

// Drive does not touch the Clean, SVF and SEM modes. Moving it also sends the stage through its per-sample
// path (a ramp is moving) while a twin with the drive left alone runs its settled path, where the coefficients
// are worked out once per block: the two must agree bit for bit.
TEST (Sweep, DriveLeavesCleanSvfAndSemUntouched)
{
    for (int mode : { clean, svf, sem })
        for (float knob : { -0.4f, 0.3f })
        {
            SCOPED_TRACE (std::string (modeNames[mode]) + " at knob " + std::to_string (knob));
            std::mt19937 rng (sprtest::testSeed (19));
            FilterDsp still, moved;
            still.prepare (48000.0, 512, 2);
            moved.prepare (48000.0, 512, 2);
            juce::AudioBuffer<float> a (2, 512), b (2, 512);
            for (int block = 0; block < 20; ++block)
            {
                sprtest::fillNoise (a, rng, 0.5f);
                b.makeCopyOf (a);
                still.process (a, sweepParams (mode, knob, 0.7f, 0.0f));
                // Settled for the first 10 blocks, then the drive moves every block.
                moved.process (b, sweepParams (mode, knob, 0.7f, block < 10 ? 0.0f : 0.1f * (float) (block - 9)));
                ASSERT_TRUE (sprtest::identical (a, b, 0) && sprtest::identical (a, b, 1)) << "block " << block;
            }
        }
}

// Every mode at the extremes of knob, resonance and drive, then a random walk of all settings block by
// block: no NaN or infinity and no runaway at any rate. 20 kHz lies above the Nyquist frequency of 22.05 kHz.
TEST (Sweep, StableAtExtremeSettingsAcrossRates)
{
    const auto seed = sprtest::testSeed (2024);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
        for (int mode = clean; mode <= comb; ++mode)
        {
            SCOPED_TRACE (std::string (modeNames[mode]) + " at " + std::to_string ((int) rate));
            FilterDsp f;
            f.prepare (rate, 512, 2);
            juce::AudioBuffer<float> b (2, 512);
            float worst = 0.0f;
            bool finite = true;
            for (float knob : { 0.0f, -1.0f, -0.1f, 0.1f, 1.0f })
                for (int block = 0; block < (int) (0.1 * rate / 512) + 1; ++block)
                {
                    sprtest::fillNoise (b, rng, 1.0f);
                    f.process (b, sweepParams (mode, knob, 1.0f, 1.0f));
                    finite = finite && sprtest::allFinite (b);
                    worst = std::max (worst, sprtest::peak (b));
                }
            for (int block = 0; block < (int) (0.5 * rate / 512); ++block)
            {
                sprtest::fillNoise (b, rng, 1.0f);
                f.process (b, sweepParams (unit (rng) < 0.9f ? mode : (int) (unit (rng) * 7.0f),
                                           2.0f * unit (rng) - 1.0f, unit (rng), unit (rng)));
                finite = finite && sprtest::allFinite (b);
                worst = std::max (worst, sprtest::peak (b));
            }
            EXPECT_TRUE (finite);
            EXPECT_LT (worst, 60.0f);
        }
}

TEST (Sweep, ProcessingDoesNotAllocate)
{
    std::mt19937 rng (sprtest::testSeed (13));
    FilterDsp f;
    f.prepare (48000.0, 512, 2);
    juce::AudioBuffer<float> b (2, 512), longBlock (2, 1500);
    sprtest::fillNoise (b, rng, 0.5f);
    f.process (b, sweepParams (clean, -0.3f));

    testsupport::ScopedNoAllocation guard;
    for (int mode = clean; mode <= comb; ++mode)
        for (float knob : { -0.6f, 0.0f, 0.7f })
        {
            sprtest::fillNoise (b, rng, 0.5f);
            f.process (b, sweepParams (mode, knob, 0.7f, 0.4f));
        }
    f.reset();
    f.process (longBlock, sweepParams (ladder, -0.2f, 0.5f, 0.5f));
    EXPECT_EQ (guard.counts().allocations, 0);
    EXPECT_EQ (guard.counts().frees, 0);
}

TEST (SweepMovingNotch, DelayTuningAndDryPassAtZeroAmount)
{
    Sweep::MovingNotch n;
    n.prepare (44100.0, (int) (44100.0 / 90.0) + 8);
    EXPECT_EQ (n.inputMask, 511);

    // 12.8 kHz at 44.1 kHz is a 1.72-sample half period, raised to 2; 50 Hz fits the ring.
    const auto high = n.tune (12800.0, 1.0f);
    EXPECT_EQ (high.di, 2);
    EXPECT_EQ (high.fr, 0.0f);
    EXPECT_EQ (n.tune (50.0, 1.0f).di, 441);

    std::mt19937 rng (sprtest::testSeed (17));
    std::uniform_real_distribution<float> x (-1.0f, 1.0f);
    const auto t = n.tune (440.0, 1.0f / 4.0f);
    for (int i = 0; i < 5000; ++i)
    {
        const float in = x (rng);
        ASSERT_EQ (n.process (in, t, 0.85f, 6.02f, 1.0f, 0.0f), in);
        // The write positions wrap inside the ring instead of counting up for the whole session.
        ASSERT_LE (n.inputWrite, n.inputMask);
        ASSERT_LE (n.combWrite, n.combMask);
    }
}
