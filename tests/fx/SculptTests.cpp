#include <gtest/gtest.h>
#include "fx/EqDsp.h"
#include "support/AllocationGuard.h"
#include "HeatSculptSpaceSignals.h"

#include <iostream>

using namespace orlam::fx;

namespace
{
MiniStripParams neutral()
{
    MiniStripParams p;
    p.sculptOn = true;
    return p;
}

// Steady-state gain in dB of the equaliser at one frequency.
double gainAt (const MiniStripParams& p, double hz, double sr = 48000.0)
{
    EqDsp eq;
    eq.prepare (sr, 4096, 2);
    const int n = (int) sr; // one second: the first half settles, the second half is measured
    juce::AudioBuffer<float> b (2, n);
    hss::fillSine (b, hz, sr, 0.25f);
    for (int start = 0; start < n; start += 4096)
    {
        juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (4096, n - start));
        eq.process (view, p);
    }
    return hss::dB (hss::amplitudeAt (b.getReadPointer (1) + n / 2, n / 2, hz, sr) / 0.25);
}

juce::AudioBuffer<float> processed (const MiniStripParams& p, const juce::AudioBuffer<float>& in, double sr = 48000.0)
{
    EqDsp eq;
    eq.prepare (sr, in.getNumSamples(), in.getNumChannels());
    juce::AudioBuffer<float> out;
    out.makeCopyOf (in);
    eq.process (out, p);
    return out;
}

juce::AudioBuffer<float> noise (int channels, int n, uint32_t seed = 3)
{
    std::mt19937 rng (seed);
    juce::AudioBuffer<float> b (channels, n);
    hss::fillNoise (b, rng, 0.5f);
    return b;
}
} // namespace

// Default settings leave every band neutral and the buffer bit-identical; so do gains under 0.05 dB.
TEST (Sculpt, NeutralSettingsAreBitExact)
{
    const auto in = noise (2, 4096);
    auto p = neutral();
    EXPECT_TRUE (hss::bitIdentical (in, processed (p, in)));

    p.sculptMidDb = 0.04f;
    p.sculptLowDb = -0.04f;
    p.sculptHpHz = 20.4f;
    p.sculptLpHz = 19999.6f;
    EXPECT_TRUE (hss::bitIdentical (in, processed (p, in)));

    p.sculptMidDb = 0.05f;
    EXPECT_FALSE (hss::bitIdentical (in, processed (p, in)));
}

// Each band's response at characteristic frequencies.
TEST (Sculpt, BandGainsAtFrequencies)
{
    struct Case
    {
        const char* what;
        void (*set) (MiniStripParams&);
        double hz, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { "high-pass 100 Hz at its corner", [] (MiniStripParams& p) { p.sculptHpHz = 100.0f; }, 100.0, -3.01, 0.1 },
        { "high-pass 100 Hz an octave down", [] (MiniStripParams& p) { p.sculptHpHz = 100.0f; }, 50.0, -24.1, 0.3 },
        { "high-pass 100 Hz in the pass band", [] (MiniStripParams& p) { p.sculptHpHz = 100.0f; }, 2000.0, 0.0, 0.02 },
        { "low-pass 4 kHz at its corner", [] (MiniStripParams& p) { p.sculptLpHz = 4000.0f; }, 4000.0, -3.01, 0.1 },
        { "low-pass 4 kHz an octave up", [] (MiniStripParams& p) { p.sculptLpHz = 4000.0f; }, 8000.0, -26.7, 0.2 }, // bilinear warping
        { "low-pass 4 kHz in the pass band", [] (MiniStripParams& p) { p.sculptLpHz = 4000.0f; }, 300.0, 0.0, 0.02 },
        { "low shelf +12 dB deep", [] (MiniStripParams& p) { p.sculptLowDb = 12.0f; }, 15.0, 12.0, 0.3 },
        { "low shelf +12 dB at 120 Hz", [] (MiniStripParams& p) { p.sculptLowDb = 12.0f; }, 120.0, 6.0, 0.1 },
        { "low shelf +12 dB above", [] (MiniStripParams& p) { p.sculptLowDb = 12.0f; }, 5000.0, 0.0, 0.1 },
        { "bell +9 dB at its centre", [] (MiniStripParams& p) { p.sculptMidDb = 9.0f; p.sculptMidHz = 2000.0f; p.sculptMidQ = 2.0f; }, 2000.0, 9.0, 0.05 },
        { "bell +9 dB far below", [] (MiniStripParams& p) { p.sculptMidDb = 9.0f; p.sculptMidHz = 2000.0f; p.sculptMidQ = 2.0f; }, 150.0, 0.0, 0.1 },
        { "bell -18 dB at its centre", [] (MiniStripParams& p) { p.sculptMidDb = -18.0f; p.sculptMidHz = 500.0f; p.sculptMidQ = 0.7f; }, 500.0, -18.0, 0.05 },
        { "high shelf -12 dB at 6 kHz", [] (MiniStripParams& p) { p.sculptHighDb = -12.0f; }, 6000.0, -6.0, 0.1 },
        { "high shelf -12 dB at the top", [] (MiniStripParams& p) { p.sculptHighDb = -12.0f; }, 20000.0, -12.0, 0.5 },
        { "high shelf -12 dB below", [] (MiniStripParams& p) { p.sculptHighDb = -12.0f; }, 100.0, 0.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        auto p = neutral();
        c.set (p);
        EXPECT_NEAR (gainAt (p, c.hz), c.expectedDb, c.toleranceDb) << c.what;
    }
}

// All five bands in series add up (in dB) where each dominates.
TEST (Sculpt, AllBandsInSeries)
{
    auto p = neutral();
    p.sculptHpHz = 60.0f;
    p.sculptLowDb = 6.0f;
    p.sculptMidDb = -6.0f;
    p.sculptMidHz = 1000.0f;
    p.sculptMidQ = 1.0f;
    p.sculptHighDb = 6.0f;
    p.sculptLpHz = 16000.0f;
    EXPECT_NEAR (gainAt (p, 1000.0), -6.0 + 0.4, 0.5); // the shelves' skirts add a little at 1 kHz
    EXPECT_LT (gainAt (p, 20.0), -30.0);
}

// The mid Q is held to 0.1..18; frequencies above 0.49 of the rate are designed at 0.49 of the rate.
TEST (Sculpt, DesignLimits)
{
    const auto in = noise (2, 4096);
    auto base = neutral();
    base.sculptMidDb = 12.0f;
    base.sculptMidHz = 3000.0f;

    auto a = base, b = base;
    a.sculptMidQ = 0.01f;
    b.sculptMidQ = 0.1f;
    EXPECT_TRUE (hss::bitIdentical (processed (a, in), processed (b, in)));
    a.sculptMidQ = 50.0f;
    b.sculptMidQ = 18.0f;
    EXPECT_TRUE (hss::bitIdentical (processed (a, in), processed (b, in)));

    auto lp = neutral(), lpLimit = neutral();
    lp.sculptLpHz = 19000.0f;
    lpLimit.sculptLpHz = 0.49f * 32000.0f;
    EXPECT_TRUE (hss::bitIdentical (processed (lp, in, 32000.0), processed (lpLimit, in, 32000.0)));
}

// A band keeps its filter state through a change of its setting (only the coefficients switch at the call
// boundary): a sine running through a high-pass stays close to the steady response of the new corner when
// the corner moves a little, while clearing the state there would restart the filter's transient.
TEST (Sculpt, BandKeepsItsStateThroughAChange)
{
    constexpr int length = 48000, change = 24064;
    auto render = [] (float hzBefore, bool clearAtChange)
    {
        EqDsp eq;
        eq.prepare (48000.0, 512, 2);
        auto p = neutral();
        juce::AudioBuffer<float> b (2, length);
        hss::fillSine (b, 300.0, 48000.0, 0.5f);
        for (int start = 0; start < length; start += 512)
        {
            p.sculptHpHz = start < change ? hzBefore : 110.0f;
            if (start == change && clearAtChange)
                eq.reset();
            juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (512, length - start));
            eq.process (view, p);
        }
        return b;
    };
    auto deviation = [&] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& ref)
    {
        float worst = 0.0f;
        for (int n = change; n < change + 2048; ++n)
            worst = std::max (worst, std::abs (a.getSample (0, n) - ref.getSample (0, n)));
        return worst;
    };
    const auto steady = render (110.0f, false);
    const float kept = deviation (render (100.0f, false), steady);
    const float cleared = deviation (render (100.0f, true), steady);
    std::cout << "deviation after the change: kept " << kept << ", cleared " << cleared << std::endl;
    EXPECT_LT (kept, 0.25f * cleared);
}

// One channel filters channel 0 only; channels beyond the second pass unchanged.
TEST (Sculpt, ChannelHandling)
{
    auto p = neutral();
    p.sculptMidDb = 10.0f;
    p.sculptHpHz = 300.0f;
    const auto three = noise (3, 2048);
    const auto out3 = processed (p, three);
    EXPECT_EQ (std::memcmp (out3.getReadPointer (2), three.getReadPointer (2), sizeof (float) * 2048), 0);

    juce::AudioBuffer<float> mono (1, 2048);
    mono.copyFrom (0, 0, three, 0, 0, 2048);
    const auto outMono = processed (p, mono);
    EXPECT_EQ (std::memcmp (outMono.getReadPointer (0), out3.getReadPointer (0), sizeof (float) * 2048), 0);

    EqDsp eq;
    eq.prepare (48000.0, 64, 2);
    juce::AudioBuffer<float> empty (2, 0), none (0, 64);
    eq.process (empty, p);
    eq.process (none, p);
}

// Both channels run every active band's sections side by side; the result must be exactly that of running the
// bands one after another on each channel, for every set of active bands (one to seven sections) and for
// blocks shorter than the cascade.
TEST (Sculpt, StereoCascadeEqualsBandsOneByOne)
{
    const auto in = noise (2, 1500, 9);
    for (int set = 1; set < 32; ++set)
        for (int block : { 1, 3, 7, 64, 511 })
        {
            SCOPED_TRACE ("bands " + std::to_string (set) + ", block " + std::to_string (block));
            auto p = neutral();
            if (set & 1) p.sculptHpHz = 150.0f;
            if (set & 2) p.sculptLowDb = 6.0f;
            if (set & 4) { p.sculptMidDb = -7.0f; p.sculptMidHz = 1800.0f; p.sculptMidQ = 3.0f; }
            if (set & 8) p.sculptHighDb = 4.0f;
            if (set & 16) p.sculptLpHz = 9000.0f;
            const EqDsp::BandParams bandParams[EqDsp::numBands] = {
                { p.sculptHpHz, 0.0f, 1.0f }, { 120.0f, p.sculptLowDb, 1.0f }, { p.sculptMidHz, p.sculptMidDb, p.sculptMidQ },
                { 6000.0f, p.sculptHighDb, 1.0f }, { p.sculptLpHz, 0.0f, 1.0f } };
            std::vector<EqDsp::BandFilter> reference;
            for (int b = 0; b < EqDsp::numBands; ++b)
                if (EqDsp::isActive (b, bandParams[b]))
                    reference.push_back (EqDsp::makeBand (b, bandParams[b], 48000.0));

            EqDsp eq;
            eq.prepare (48000.0, block, 2);
            juce::AudioBuffer<float> ours (in), theirs (in);
            for (int start = 0; start < in.getNumSamples(); start += block)
            {
                const int n = std::min (block, in.getNumSamples() - start);
                juce::AudioBuffer<float> view (ours.getArrayOfWritePointers(), 2, start, n);
                eq.process (view, p);
                for (auto& band : reference)
                    for (int ch = 0; ch < 2; ++ch)
                        band.process (theirs.getWritePointer (ch, start), n, ch);
            }
            ASSERT_TRUE (hss::bitIdentical (ours, theirs));
        }
}

// Extreme settings at every rate, including a 22.05 kHz rate where the upper corners are limited below the
// Nyquist frequency: finite output that dies away after the input stops, without allocation.
TEST (Sculpt, StableAtAllRatesWithExtremeSettings)
{
    const uint32_t seed = hss::seedFromEnvironment();
    std::cout << "Sculpt seed (PLINQ_SEED): " << seed << std::endl;
    std::mt19937 rng (seed);

    MiniStripParams settings[3];
    for (auto& s : settings)
        s = neutral();
    settings[0].sculptHpHz = 2000.0f; settings[0].sculptLowDb = 18.0f; settings[0].sculptMidDb = 18.0f;
    settings[0].sculptMidHz = 8000.0f; settings[0].sculptMidQ = 18.0f; settings[0].sculptHighDb = 18.0f; settings[0].sculptLpHz = 19999.0f;
    settings[1].sculptHpHz = 20.6f; settings[1].sculptLowDb = -18.0f; settings[1].sculptMidDb = -18.0f;
    settings[1].sculptMidHz = 100.0f; settings[1].sculptMidQ = 0.1f; settings[1].sculptHighDb = -18.0f; settings[1].sculptLpHz = 1000.0f;
    settings[2].sculptHpHz = 1500.0f; settings[2].sculptMidDb = 18.0f; settings[2].sculptMidHz = 8000.0f;
    settings[2].sculptMidQ = 0.1f; settings[2].sculptLpHz = 12000.0f; settings[2].sculptHighDb = 18.0f;

    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
        for (const auto& s : settings)
        {
            EqDsp eq;
            eq.prepare (sr, 512, 2);
            juce::AudioBuffer<float> b (2, (int) sr);
            hss::fillNoise (b, rng, 1.0f);
            b.clear (0, b.getNumSamples() / 2, b.getNumSamples() / 2);
            b.clear (1, b.getNumSamples() / 2, b.getNumSamples() / 2);

            testsupport::ScopedNoAllocation guard;
            for (int start = 0; start < b.getNumSamples(); start += 511)
            {
                juce::AudioBuffer<float> view (b.getArrayOfWritePointers(), 2, start, std::min (511, b.getNumSamples() - start));
                eq.process (view, s);
            }
            EXPECT_EQ (guard.counts().allocations, 0);
            EXPECT_TRUE (hss::allFinite (b)) << sr;
            EXPECT_LT (b.getMagnitude (0, b.getNumSamples()), 100.0f) << sr;
            EXPECT_LT (b.getMagnitude (0, b.getNumSamples() - 1000, 1000), 1e-4f) << sr;
        }
}
