#include <gtest/gtest.h>
#include "fx/SaturationDsp.h"
#include "support/AllocationGuard.h"
#include <juce_dsp/juce_dsp.h>
#include "HeatSculptSpaceSignals.h"

#include <iostream>
#include <vector>

using namespace orlam::fx;

namespace
{
constexpr double rate = 48000.0;

// A prepared Heat stage fed in 256-sample blocks from a whole stereo signal.
struct HeatRig
{
    explicit HeatRig (int mode, float drive, float mix = 1.0f, double sr = rate)
    {
        heat.prepare (sr, 512, 2);
        params.heatOn = true;
        params.heatMode = mode;
        params.heatDrive = drive;
        params.heatMix = mix;
    }

    void run (juce::AudioBuffer<float>& signal, int block = 256)
    {
        for (int start = 0; start < signal.getNumSamples(); start += block)
        {
            const int n = std::min (block, signal.getNumSamples() - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            heat.process (view, params);
        }
    }

    SaturationDsp heat;
    MiniStripParams params;
};

juce::AudioBuffer<float> sine (double hz, float amp, double seconds, double sr = rate)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * sr));
    hss::fillSine (b, hz, sr, amp);
    return b;
}

// Harmonics 2 to 7 relative to the fundamental, in dB, measured over the last half of channel 0.
double harmonicsDb (const juce::AudioBuffer<float>& b, double hz)
{
    const int half = b.getNumSamples() / 2;
    const float* x = b.getReadPointer (0) + half;
    const double fundamental = hss::amplitudeAt (x, half, hz, rate);
    double power = 0.0;
    for (int h = 2; h <= 7; ++h)
        if (h * hz < rate / 2)
            power += std::pow (hss::amplitudeAt (x, half, h * hz, rate), 2.0);
    return hss::dB (std::sqrt (power) / fundamental);
}
} // namespace

// With the mix at 0 every output sample equals its input exactly, in every mode, once the mix ramp of the
// switch-on has settled, although detector, filters and ramps keep running.
TEST (Heat, MixZeroIsBitExactBypass)
{
    std::mt19937 rng (7);
    for (int mode = 0; mode < 9; ++mode)
    {
        HeatRig rig (mode, 0.9f, 0.0f);
        juce::AudioBuffer<float> settle (2, 4800);
        hss::fillNoise (settle, rng, 0.8f);
        rig.run (settle);

        juce::AudioBuffer<float> in (2, 8192);
        hss::fillNoise (in, rng, 0.8f);
        juce::AudioBuffer<float> out;
        out.makeCopyOf (in);
        rig.run (out);
        EXPECT_TRUE (hss::bitIdentical (in, out)) << "mode " << mode;
    }
}

// At drive 0 the curves are linear up to their ceilings: Tape passes a 0.1 sine within 0.1 %, Hard clips at
// exactly 1 and no mode adds measurable harmonics.
TEST (Heat, DriveZeroIsCleanExceptForTheCeilings)
{
    {
        HeatRig rig (0, 0.0f);
        auto b = sine (1000.0, 0.1f, 0.2);
        rig.run (b);
        const int half = b.getNumSamples() / 2;
        EXPECT_NEAR (hss::amplitudeAt (b.getReadPointer (0) + half, half, 1000.0, rate), 0.1, 0.0001);
    }
    {
        HeatRig rig (8, 0.0f);
        auto b = sine (1000.0, 1.5f, 0.1);
        rig.run (b);
        EXPECT_NEAR (b.getMagnitude (0, b.getNumSamples()), 1.0f, 1e-6f);
    }
    for (int mode = 0; mode < 9; ++mode)
    {
        HeatRig rig (mode, 0.0f);
        auto b = sine (1000.0, 0.5f, 0.2);
        rig.run (b);
        EXPECT_LT (harmonicsDb (b, 1000.0), -75.0) << "mode " << mode;
    }
}

// Full drive saturates audibly in every mode (Console is the gentlest; the Air and Transformer routes shape
// only part of the band), far above the clean floor at drive 0.
TEST (Heat, FullDriveAddsHarmonicsInEveryMode)
{
    for (int mode = 0; mode < 9; ++mode)
    {
        const double hz = mode == 6 ? 100.0 : 1000.0;
        HeatRig rig (mode, 1.0f);
        auto b = sine (hz, 0.5f, 0.3);
        rig.run (b);
        const double h = harmonicsDb (b, hz);
        std::cout << "mode " << mode << " harmonics " << h << " dB" << std::endl;
        EXPECT_GT (h, -40.0) << "mode " << mode;
        EXPECT_TRUE (hss::allFinite (b));
    }
}

// The antiderivative method lowers the aliases of a hard-clipped high tone well below those of plain shaping
// with the same curve.
TEST (Heat, AntiAliasingLowersAliases)
{
    constexpr int fftOrder = 13, size = 1 << fftOrder;
    const int bin = 751; // 4400 Hz: odd harmonics from the 3rd fold back between the true ones
    const double hz = bin * rate / size;

    HeatRig rig (8, 1.0f);
    auto b = sine (hz, 0.9f, 0.5);
    const auto input = b;
    rig.run (b);

    auto aliasShare = [&] (const float* x)
    {
        std::vector<float> data (2 * size, 0.0f);
        std::copy (x, x + size, data.begin());
        juce::dsp::FFT fft (fftOrder);
        fft.performFrequencyOnlyForwardTransform (data.data());
        double harmonic = 0.0, alias = 0.0;
        for (int k = 1; k < size / 2; ++k)
        {
            const double p = (double) data[(size_t) k] * data[(size_t) k];
            (k % bin == 0 ? harmonic : alias) += p;
        }
        return hss::dB (std::sqrt (alias / harmonic));
    };

    const int start = b.getNumSamples() - size;
    const auto curve = heat::precise (heat::hard, heat::curveFor (heat::hard, 1.0f));
    std::vector<float> naive ((size_t) size);
    for (int n = 0; n < size; ++n)
        naive[(size_t) n] = (float) heat::shaped (heat::hard, input.getSample (0, start + n), curve);

    const double withMethod = aliasShare (b.getReadPointer (0) + start);
    const double plain = aliasShare (naive.data());
    std::cout << "aliases: plain " << plain << " dB, anti-aliased " << withMethod << " dB" << std::endl;
    EXPECT_LT (withMethod, plain - 8.0);
}

// Switching on ramps the drive up from zero over 20 ms: Hard at full drive first passes a loud sine almost
// unchanged and then holds it under its ceiling of 0.5 (once the DC guard's fast start of 40 ms is over).
TEST (Heat, DriveRampsInAfterReset)
{
    HeatRig rig (8, 1.0f);
    auto b = sine (1000.0, 0.9f, 0.15);
    rig.run (b);
    EXPECT_GT (b.getMagnitude (0, 0, 48), 0.8f);
    EXPECT_LT (b.getMagnitude (0, 4800, b.getNumSamples() - 4800), 0.505f);
}

// The asymmetric Tube curve adds DC; the DC guard keeps the output centred.
TEST (Heat, DcGuardCentresAsymmetricModes)
{
    for (int mode : { 1, 3, 4 })
    {
        HeatRig rig (mode, 1.0f);
        auto b = sine (200.0, 0.8f, 1.5);
        rig.run (b);
        const int len = 24000; // 100 whole periods at the end
        double sum = 0.0, sq = 0.0;
        for (int n = b.getNumSamples() - len; n < b.getNumSamples(); ++n)
        {
            sum += b.getSample (0, n);
            sq += (double) b.getSample (0, n) * b.getSample (0, n);
        }
        EXPECT_LT (std::abs (sum / len), 0.005) << "mode " << mode;
        EXPECT_GT (std::sqrt (sq / len), 0.1) << "mode " << mode;
    }
}

// Tape at full drive lifts quiet material by 8 dB of compression make-up on top of the curve's small-signal
// slope (the tone filters are within a tenth of a dB at 1 kHz).
TEST (Heat, TapeLiftsQuietSignalsByItsCompressionGain)
{
    HeatRig rig (0, 1.0f);
    auto b = sine (1000.0, 0.01f, 0.8);
    rig.run (b);
    const int half = b.getNumSamples() / 2;
    const double gainDb = hss::dB (hss::amplitudeAt (b.getReadPointer (0) + half, half, 1000.0, rate) / 0.01);

    const auto c = heat::curveFor (heat::tape, 0.6f); // quiet input: effective drive (1 - depth) = 0.6
    const double slopeDb = hss::dB ((double) c.gain * c.scale);
    EXPECT_NEAR (gainDb, slopeDb + 8.0, 0.3);
}

// Only the first two channels are shaped; a mono buffer drives the detector from its only channel.
TEST (Heat, ChannelHandling)
{
    juce::AudioBuffer<float> three (3, 4800), stereo (2, 4800), mono (1, 4800);
    hss::fillSine (three, 700.0, rate, 0.7f);
    hss::fillSine (stereo, 700.0, rate, 0.7f);
    hss::fillSine (mono, 700.0, rate, 0.7f);
    const auto original = three;

    for (auto* b : { &three, &stereo, &mono })
    {
        HeatRig rig (2, 0.8f);
        rig.run (*b);
    }
    EXPECT_EQ (std::memcmp (three.getReadPointer (2), original.getReadPointer (2), sizeof (float) * 4800), 0);
    EXPECT_EQ (std::memcmp (three.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * 4800), 0);
    EXPECT_EQ (std::memcmp (mono.getReadPointer (0), stereo.getReadPointer (0), sizeof (float) * 4800), 0);
    EXPECT_NE (std::memcmp (mono.getReadPointer (0), original.getReadPointer (0), sizeof (float) * 4800), 0);

    juce::AudioBuffer<float> empty (2, 0), none (0, 64);
    HeatRig rig (0, 0.5f);
    rig.heat.process (empty, rig.params);
    rig.heat.process (none, rig.params);
}

// Every mode at full drive with loud noise, clicks and silence, at every supported rate and odd block sizes:
// finite, bounded, settling back to silence, and free of allocation.
TEST (Heat, StableAndFiniteAtAllRatesWithExtremeSettings)
{
    const uint32_t seed = hss::seedFromEnvironment();
    std::cout << "Heat seed (PLINQ_SEED): " << seed << std::endl;
    std::mt19937 rng (seed);

    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (int mode = 0; mode < 9; ++mode)
        {
            HeatRig rig (mode, 1.0f, 1.0f, sr);
            juce::AudioBuffer<float> b (2, (int) sr);
            hss::fillNoise (b, rng, 4.0f);
            for (int n = 0; n < b.getNumSamples(); n += 997)
                b.setSample (0, n, 10.0f);
            b.clear (0, b.getNumSamples() / 2, b.getNumSamples() / 2);
            b.clear (1, b.getNumSamples() / 2, b.getNumSamples() / 2);

            testsupport::ScopedNoAllocation guard;
            rig.run (b, 333);
            EXPECT_EQ (guard.counts().allocations, 0);

            EXPECT_TRUE (hss::allFinite (b)) << sr << " mode " << mode;
            EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 40.0f) << sr << " mode " << mode;
            const int tail = (int) (0.05 * sr);
            EXPECT_LT (b.getMagnitude (0, b.getNumSamples() - tail, tail), 1e-3f) << sr << " mode " << mode;
        }
}
