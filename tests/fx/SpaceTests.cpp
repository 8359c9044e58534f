#include <gtest/gtest.h>
#include "fx/MiniStrip.h"
#include "fx/SpaceVerb.h"
#include "support/AllocationGuard.h"
#include "HeatSculptSpaceSignals.h"

#include <iostream>
#include <memory>
#include <tuple>
#include <vector>

using namespace orlam::fx;

namespace
{
constexpr double rate = 48000.0;

struct SpaceRig
{
    explicit SpaceRig (double sr = rate) : sampleRate (sr)
    {
        space.prepare (sr, 512, 2);
        params.spaceOn = true;
        params.spaceMix = 1.0f;
    }

    void run (juce::AudioBuffer<float>& b, int block = 512)
    {
        for (int start = 0; start < b.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), b.getNumChannels(), start,
                                           std::min (block, b.getNumSamples() - start));
            space.process (view, params);
        }
    }

    // Lets the mix glide from its prepared 0 reach the set mix, with silence.
    void settle()
    {
        juce::AudioBuffer<float> b (2, (int) (0.05 * sampleRate));
        b.clear();
        run (b);
    }

    // The wet response to a unit impulse in both channels, after the mix glide has settled.
    juce::AudioBuffer<float> impulseResponse (double seconds)
    {
        settle();
        juce::AudioBuffer<float> b (2, (int) (seconds * sampleRate));
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        run (b);
        return b;
    }

    double sampleRate;
    SpaceVerb space;
    MiniStripParams params;
};

int onset (const juce::AudioBuffer<float>& b)
{
    for (int n = 0; n < b.getNumSamples(); ++n)
        if (b.getSample (0, n) != 0.0f || b.getSample (1, n) != 0.0f)
            return n;
    return -1;
}

// Decay time from the Schroeder backward integral of both channels, fitted between -5 and -35 dB.
double decayTime (const juce::AudioBuffer<float>& b, double sr)
{
    const int n = b.getNumSamples();
    std::vector<double> edc ((size_t) n + 1, 0.0);
    for (int i = n - 1; i >= 0; --i)
        edc[(size_t) i] = edc[(size_t) i + 1] + (double) b.getSample (0, i) * b.getSample (0, i)
                          + (double) b.getSample (1, i) * b.getSample (1, i);
    int i5 = -1, i35 = -1;
    for (int i = 0; i < n; ++i)
    {
        const double level = 10.0 * std::log10 (edc[(size_t) i] / edc[0]);
        if (i5 < 0 && level <= -5.0) i5 = i;
        if (i35 < 0 && level <= -35.0) { i35 = i; break; }
    }
    return i5 < 0 || i35 < 0 ? -1.0 : 2.0 * (i35 - i5) / sr;
}

double energy (const juce::AudioBuffer<float>& b, int start, int length, int channel = 0)
{
    double e = 0.0;
    for (int n = start; n < start + length; ++n)
        e += (double) b.getSample (channel, n) * b.getSample (channel, n);
    return e;
}
} // namespace

// With the mix at 0 (as prepared, so the glide is settled) the output is the input, sample for sample, in
// every type, while the reverb keeps running.
TEST (Space, MixZeroIsBitExactBypass)
{
    std::mt19937 rng (11);
    for (int type = 0; type < 3; ++type)
    {
        SpaceRig rig;
        rig.params.spaceMix = 0.0f;
        rig.params.spaceType = type;
        rig.params.spacePreDelay = 7;
        rig.params.spaceLowCutHz = 200.0f;
        juce::AudioBuffer<float> in (2, 24000);
        hss::fillNoise (in, rng, 0.9f);
        auto out = in;
        rig.run (out, 333);
        EXPECT_TRUE (hss::bitIdentical (in, out)) << "type " << type;
    }
}

// The measured decay of each type at both ends of the decay control, with damping off so that every band
// decays alike.
TEST (Space, DecayTimesPerType)
{
    struct Case { int type; float decay; double t60; };
    const Case cases[] = { { 0, 0.0f, 0.7 }, { 0, 1.0f, 4.0 }, { 1, 0.0f, 0.25 }, { 1, 1.0f, 1.5 },
                           { 2, 0.0f, 1.0 }, { 2, 1.0f, 5.5 }, { 2, 0.5f, 3.25 } };
    for (const auto& c : cases)
    {
        SpaceRig rig;
        rig.params.spaceType = c.type;
        rig.params.spaceDecay = c.decay;
        rig.params.spaceDamp = 0.0f;
        const auto ir = rig.impulseResponse (2.0 * c.t60 + 0.3);
        const double measured = decayTime (ir, rate);
        std::cout << "type " << c.type << " decay " << c.decay << ": T60 " << measured << " s (expected " << c.t60 << ")" << std::endl;
        EXPECT_NEAR (measured, c.t60, 0.12 * c.t60) << "type " << c.type << " decay " << c.decay;
    }
}

// Damping makes the highs die faster than the lows: between an early and a late window the share of high
// frequencies falls far more with damping than without.
TEST (Space, DampingShortensTheHighDecay)
{
    auto highShareDrop = [] (float damp)
    {
        SpaceRig rig;
        rig.params.spaceType = 0;
        rig.params.spaceDamp = damp;
        auto ir = rig.impulseResponse (1.0);
        auto split = [&] (bool high)
        {
            juce::AudioBuffer<float> band;
            band.makeCopyOf (ir);
            juce::IIRFilter f;
            f.setCoefficients (high ? juce::IIRCoefficients::makeHighPass (rate, 5000.0) : juce::IIRCoefficients::makeLowPass (rate, 800.0));
            f.processSamples (band.getWritePointer (0), band.getNumSamples());
            return band;
        };
        const auto hi = split (true), lo = split (false);
        const int w = 4800;
        const double early = energy (hi, 4800, w) / energy (lo, 4800, w);
        const double late = energy (hi, 28800, w) / energy (lo, 28800, w);
        return 10.0 * std::log10 (early / late);
    };
    const double undamped = highShareDrop (0.0f), damped = highShareDrop (1.0f);
    std::cout << "high share drop over 0.5 s: damp 0 " << undamped << " dB, damp 1 " << damped << " dB" << std::endl;
    EXPECT_LT (std::abs (undamped), 4.0);
    EXPECT_GT (damped, undamped + 10.0);
}

// The tempo-synced pre-delay moves the whole reverb by beats x 60000 / bpm milliseconds (1000 ms at most,
// a tempo below 20 bpm counting as 20), on top of the type's fixed extra.
TEST (Space, PreDelayTiming)
{
    auto onsetFor = [] (int type, int choice, double bpm)
    {
        SpaceRig rig;
        rig.params.spaceType = type;
        rig.params.spacePreDelay = choice;
        rig.params.bpm = bpm;
        return onset (rig.impulseResponse (1.1));
    };

    const int plateOff = onsetFor (0, 0, 120.0);
    ASSERT_GE (plateOff, 1);
    struct Case { int choice; double bpm; double expectedMs; };
    const Case cases[] = {
        { 1, 120.0, 15.625 }, { 2, 120.0, 20.833 }, { 5, 120.0, 62.5 }, { 7, 120.0, 125.0 }, { 8, 120.0, 166.667 },
        { 9, 120.0, 250.0 }, { 7, 90.0, 166.667 }, { 9, 30.0, 1000.0 }, { 9, 20.0, 1000.0 }, { 9, 5.0, 1000.0 },
        { 7, 0.0, 750.0 }, { 7, std::nan (""), 750.0 }, { 12, 120.0, 250.0 }, { -3, 120.0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (onsetFor (0, c.choice, c.bpm) - plateOff, c.expectedMs * 48.0, 1.0) << "choice " << c.choice << " bpm " << c.bpm;

    // The extra pre-delay: none for Plate, 1.5 ms for Room and 14 ms for Hall, before the diffuser's own delay.
    EXPECT_LT (plateOff, 72);
    EXPECT_GE (onsetFor (1, 0, 120.0), 72 + 4);
    EXPECT_GE (onsetFor (2, 0, 120.0), 672 + 4);
    EXPECT_EQ (onsetFor (2, 9, 20.0) - onsetFor (2, 0, 120.0), 48000);
}

// The low cut on the reverb input removes low frequencies from the wet signal; its setting is held to
// 20..500 Hz.
TEST (Space, LowCut)
{
    auto wet = [] (float lowCutHz, double hz)
    {
        SpaceRig rig;
        rig.params.spaceLowCutHz = lowCutHz;
        rig.settle();
        juce::AudioBuffer<float> b (2, 48000);
        hss::fillSine (b, hz, rate, 0.5f);
        rig.run (b);
        return b;
    };
    const auto open = wet (0.0f, 60.0), cut = wet (500.0f, 60.0);
    const double dropDb = 10.0 * std::log10 (energy (cut, 24000, 24000) / energy (open, 24000, 24000));
    std::cout << "60 Hz through the 500 Hz low cut: " << dropDb << " dB" << std::endl;
    EXPECT_LT (dropDb, -20.0);

    EXPECT_TRUE (hss::bitIdentical (wet (10.0f, 300.0), wet (20.0f, 300.0)));
    EXPECT_TRUE (hss::bitIdentical (wet (900.0f, 300.0), wet (500.0f, 300.0)));
    EXPECT_FALSE (hss::bitIdentical (wet (30.0f, 300.0), wet (20.0f, 300.0)));
}

// Type indexes other than 0 and 1 are Hall; a mono buffer reads its right input from the left; channels
// beyond the second pass unchanged; empty buffers are harmless.
TEST (Space, TypesAndChannels)
{
    std::mt19937 rng (5);
    juce::AudioBuffer<float> in (3, 9600);
    hss::fillNoise (in, rng, 0.5f);
    in.copyFrom (1, 0, in, 0, 0, 9600);

    auto render = [&] (int type, int channels)
    {
        SpaceRig rig;
        rig.params.spaceType = type;
        rig.params.spaceMix = 0.6f;
        juce::AudioBuffer<float> b (channels, 9600);
        for (int ch = 0; ch < channels; ++ch)
            b.copyFrom (ch, 0, in, ch, 0, 9600);
        rig.run (b);
        return b;
    };
    EXPECT_TRUE (hss::bitIdentical (render (7, 2), render (2, 2)));
    EXPECT_FALSE (hss::bitIdentical (render (1, 2), render (2, 2)));

    const auto three = render (2, 3), mono = render (2, 1);
    EXPECT_EQ (std::memcmp (three.getReadPointer (2), in.getReadPointer (2), sizeof (float) * 9600), 0);
    EXPECT_EQ (std::memcmp (mono.getReadPointer (0), three.getReadPointer (0), sizeof (float) * 9600), 0);

    SpaceRig rig;
    juce::AudioBuffer<float> empty (2, 0), none (0, 64);
    rig.space.process (empty, rig.params);
    rig.space.process (none, rig.params);
}

// A reset silences the tail at once; through the strip, switching Space off for a block and on again does
// the same.
TEST (Space, ResetAndSwitchOnRemoveTheTail)
{
    SpaceRig rig;
    rig.impulseResponse (0.2);
    rig.space.reset();
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    rig.run (silence);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);

    auto strip = std::make_unique<MiniStrip>();
    strip->prepare (rate, 512, 2);
    MiniStripParams p;
    p.spaceOn = true;
    p.spaceMix = 1.0f;
    juce::AudioBuffer<float> b (2, 512);
    for (int i = 0; i < 20; ++i)
    {
        b.clear();
        if (i == 10)
            b.setSample (0, 0, 1.0f);
        strip->processStages (b, p, Heat, Space);
    }
    ASSERT_GT (b.getMagnitude (0, 512), 0.0f); // the tail rings
    p.spaceOn = false;
    b.clear();
    strip->processStages (b, p, Heat, Space);
    p.spaceOn = true;
    b.clear();
    strip->processStages (b, p, Heat, Space);
    EXPECT_EQ (b.getMagnitude (0, 512), 0.0f);
}

// Every type with extreme settings (and the size jumping between blocks, which the feedback lines follow
// by gliding) at every rate: finite, bounded, dying away after the input stops, and free of allocation.
TEST (Space, StableAtAllRatesWithExtremeSettings)
{
    const uint32_t seed = hss::seedFromEnvironment();
    std::cout << "Space seed (PLINQ_SEED): " << seed << std::endl;
    std::mt19937 rng (seed);

    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int type = 0; type < 3; ++type)
            for (int extreme = 0; extreme < 2; ++extreme)
            {
                SpaceRig rig (sr);
                rig.params.spaceType = type;
                rig.params.spaceSize = extreme ? 1.0f : 0.0f;
                rig.params.spaceDecay = extreme ? 1.0f : 0.0f;
                rig.params.spaceDamp = extreme ? 0.0f : 1.0f;
                rig.params.spacePreDelay = extreme ? 9 : 1;
                rig.params.bpm = extreme ? 1.0 : 300.0;
                rig.params.spaceLowCutHz = extreme ? 500.0f : 0.0f;

                const int length = (int) (3.0 * sr), loud = (int) (0.5 * sr), block = 256;
                juce::AudioBuffer<float> b (2, length);
                hss::fillNoise (b, rng, 1.0f);
                b.clear (0, loud, length - loud);
                b.clear (1, loud, length - loud);

                testsupport::ScopedNoAllocation guard;
                for (int start = 0; start < length; start += block)
                {
                    if (start < loud)
                        rig.params.spaceSize = (start / block) % 2 ? 1.0f : 0.0f;
                    juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (block, length - start));
                    rig.space.process (view, rig.params);
                }
                EXPECT_EQ (guard.counts().allocations, 0);

                const std::string where = std::to_string (sr) + " type " + std::to_string (type) + " extreme " + std::to_string (extreme);
                EXPECT_TRUE (hss::allFinite (b)) << where;
                EXPECT_LT (b.getMagnitude (0, length), 20.0f) << where;
                // The loudest 0.1 s window (the wet part may arrive up to a second late) against the last one.
                const int window = (int) (0.1 * sr);
                double loudest = 0.0;
                for (int start = 0; start + window <= length; start += window)
                    loudest = std::max (loudest, energy (b, start, window));
                EXPECT_LT (energy (b, length - window, window), 0.1 * loudest) << where;
            }
}

// The feedback lines' per-line constants come from the fixed-seed generator.
TEST (Space, LineConstantsFromTheSeededGenerator)
{
    const auto c = SpaceVerb::drawLineConstants();
    EXPECT_NEAR (c.lengthScale[0], 0.935844f, 1e-6f);
    EXPECT_NEAR (c.lfoRateHz[0], 0.159456f, 1e-6f);
    EXPECT_NEAR (c.lfoPhase[0], 4.422019f, 1e-5f);
    EXPECT_NEAR (c.lengthScale[11], 1.075712f, 1e-6f);
    EXPECT_NEAR (c.lfoRateHz[15], 1.835812f, 1e-6f);
    EXPECT_NEAR (c.lfoPhase[15], 0.719039f, 1e-5f);
}

// The delay memory is sized once at preparation: 2 MiB at 44.1 and 48 kHz, twice that at 96 kHz.
TEST (Space, MemorySizedByRate)
{
    // The lines' samples, plus a cache line after each of the sixteen feedback lines (it repeats the line's
    // first samples, so that a four-point read never wraps).
    constexpr size_t copies = 16 * 16 * sizeof (float);
    for (auto [sr, bytes] : { std::pair<double, size_t> { 44100.0, (2u << 20) + copies }, { 48000.0, (2u << 20) + copies },
                              { 96000.0, (4u << 20) + copies } })
    {
        SpaceVerb s;
        s.prepare (sr, 512, 2);
        EXPECT_EQ (s.memoryBytes(), bytes) << sr;
    }
}

// The stage works a block in chunks and takes the line modulation's sines by series over stretches that run on
// from block to block: whatever the block size, it renders the same samples, also while the size glides.
TEST (Space, RendersTheSameInAnyBlockSize)
{
    auto render = [] (int block)
    {
        auto space = std::make_unique<SpaceVerb>();
        space->prepare (48000.0, 512, 2);
        MiniStripParams p;
        p.spaceOn = true;
        p.spaceType = 2;
        p.spaceMix = 0.5f;
        p.spaceDecay = 0.8f;
        p.spaceLowCutHz = 150.0f;
        juce::AudioBuffer<float> b (2, 24000);
        std::mt19937 rng (3);
        hss::fillNoise (b, rng, 0.5f);
        b.clear (0, 6000, 18000);
        b.clear (1, 6000, 18000);
        // The size moves at sample 12000 whatever the block size, and the lines glide from there on.
        for (auto [from, to, size] : { std::tuple<int, int, float> { 0, 12000, 0.5f }, { 12000, 24000, 0.9f } })
        {
            p.spaceSize = size;
            for (int start = from; start < to; start += block)
            {
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (block, to - start));
                space->process (view, p);
            }
        }
        return b;
    };
    const auto whole = render (512);
    for (int block : { 1, 37, 100 })
    {
        const auto pieces = render (block);
        EXPECT_TRUE (hss::bitIdentical (whole, pieces)) << "block " << block;
    }
}
