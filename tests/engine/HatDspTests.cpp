#include <gtest/gtest.h>

#include "engine/HatDsp.h"
#include "dsp/LinearRamp.h"
#include "support/AllocationGuard.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Quiet, near-linear drive (k = 0.05) and a long decay, so the level a test measures is the make-up's.
HatDsp::Params linearParams()
{
    HatDsp::Params p;
    p.drive = 0.0f;
    p.decayMs = 800.0f;
    return p;
}

// Renders one hit from a freshly prepared voice the way the processor does: setParams every block.
juce::AudioBuffer<float> renderHit (const HatDsp::Params& p, int numSamples, int channels = 2, float velocity = 1.0f,
                                    double sampleRate = rate, int block = 512)
{
    HatDsp voice;
    voice.prepare (sampleRate, block);
    voice.setParams (p);
    voice.noteOn (velocity);
    juce::AudioBuffer<float> out (channels, numSamples);
    out.clear();
    for (int start = 0; start < numSamples; start += block)
    {
        juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), channels, start,
                                        std::min (block, numSamples - start));
        voice.setParams (p);
        voice.process (chunk, nullptr);
    }
    return out;
}

// Mean power per Hann-windowed segment at one frequency, averaged over half-overlapping segments (a Welch
// estimate of one bin, by the Goertzel recurrence).
double powerAt (const float* x, int n, double hz, double sampleRate = rate, int segment = 4096)
{
    std::vector<double> window ((size_t) segment);
    for (int i = 0; i < segment; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * M_PI * i / (segment - 1));
    const double c = 2.0 * std::cos (2.0 * M_PI * hz / sampleRate);
    double total = 0.0;
    int count = 0;
    for (int start = 0; start + segment <= n; start += segment / 2, ++count)
    {
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < segment; ++i)
        {
            const double s0 = window[(size_t) i] * x[start + i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += s1 * s1 + s2 * s2 - c * s1 * s2;
    }
    return count > 0 ? total / count : 0.0;
}

double dB (double powerRatio) { return 10.0 * std::log10 (std::max (powerRatio, 1e-30)); }

int lastNonZero (const juce::AudioBuffer<float>& b)
{
    for (int i = b.getNumSamples() - 1; i >= 0; --i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (b.getSample (ch, i) != 0.0f)
                return i;
    return -1;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int ch, int offsetA = 0,
                int offsetB = 0, int n = -1)
{
    if (n < 0)
        n = a.getNumSamples();
    return std::memcmp (a.getReadPointer (ch, offsetA), b.getReadPointer (ch, offsetB), sizeof (float) * (size_t) n) == 0;
}

// The spread warp and pitch that place the six oscillators.
std::vector<double> expectedFrequencies (float spread, float semitones)
{
    const double base[6] = { 1.0, 1.4827082, 1.8002923, 2.5460302, 2.6303945, 3.8967365 };
    const double centre = 2.028448714692734;
    const double e = spread / 0.6 * 0.65 + 0.35;
    std::vector<double> f;
    for (double r : base)
        f.push_back (205.3 * std::pow (2.0, semitones / 12.0) * centre * std::pow (r / centre, e));
    return f;
}

// Metal (or noise) alone, held nearly steady by a long hold tail, so one long window resolves oscillators a few Hz apart.
struct Sustained
{
    static constexpr int skip = 24000, length = 65536;
    juce::AudioBuffer<float> out;

    explicit Sustained (HatDsp::Params p, int channels = 1, bool noise = false)
    {
        p.tone = noise ? 1.0f : 0.0f;
        p.toneFilterHz = 3000.0f;
        p.drive = 0.0f;
        p.decayMs = 15.0f;
        p.holdLevel = 1.0f;
        p.holdTimeMs = 6000.0f;
        out = renderHit (p, skip + length, channels);
    }

    double power (double hz, int ch = 0, int segment = length) const
    {
        return powerAt (out.getReadPointer (ch, skip), length, hz, rate, segment);
    }
};

HatDsp::Params heavyParams()
{
    HatDsp::Params p;
    p.stereoWidth = 0.8f;
    p.xmod = 0.5f;
    p.noiseRing = 0.7f;
    p.lowBand = 0.5f;
    p.holdLevel = 0.6f;
    p.holdTimeMs = 300.0f;
    p.toneReso = 0.7f;
    p.metalBank = 1;
    p.filterTrack = 0.5f;
    p.tuneSt = 3.0f;
    p.noiseType = 1;
    return p;
}
} // namespace

//==============================================================================
// Loudness make-up: the level behind the tone filter at its reference 7 kHz stays put.

TEST (HatDspMakeup, LevelStaysSteadyWhateverTheSettings)
{
    struct Case
    {
        const char* name;
        void (*edit) (HatDsp::Params&);
    };
    const Case cases[] = {
        { "all metal", [] (HatDsp::Params& p) { p.tone = 0.0f; } },
        { "default blend", [] (HatDsp::Params&) {} },
        { "all noise", [] (HatDsp::Params& p) { p.tone = 1.0f; } },
        { "spread 0", [] (HatDsp::Params& p) { p.tone = 0.0f; p.metallicSpread = 0.0f; } },
        { "spread 1", [] (HatDsp::Params& p) { p.tone = 0.0f; p.metallicSpread = 1.0f; } },
        { "tune -12", [] (HatDsp::Params& p) { p.tone = 0.0f; p.tuneSt = -12.0f; } },
        { "tune +12", [] (HatDsp::Params& p) { p.tone = 0.0f; p.tuneSt = 12.0f; } },
        { "pitch -30", [] (HatDsp::Params& p) { p.tone = 0.0f; p.pitchSt = -30.0f; } },
        { "colour 0", [] (HatDsp::Params& p) { p.tone = 1.0f; p.noiseColor = 0.0f; } },
        { "colour 1", [] (HatDsp::Params& p) { p.tone = 1.0f; p.noiseColor = 1.0f; } },
        { "pair", [] (HatDsp::Params& p) { p.tone = 0.0f; p.metalBank = 1; } },
        { "cross-mod six", [] (HatDsp::Params& p) { p.tone = 0.0f; p.xmod = 1.0f; } },
        { "cross-mod pair", [] (HatDsp::Params& p) { p.tone = 0.0f; p.xmod = 0.5f; p.metalBank = 1; } },
        { "tracking", [] (HatDsp::Params& p) { p.filterTrack = 1.0f; p.tuneSt = 12.0f; } },
        { "resonance", [] (HatDsp::Params& p) { p.toneReso = 1.0f; } },
        { "resonance metal", [] (HatDsp::Params& p) { p.toneReso = 1.0f; p.tone = 0.0f; } },
        { "ring +", [] (HatDsp::Params& p) { p.tone = 1.0f; p.noiseRing = 0.9f; } },
        { "ring -", [] (HatDsp::Params& p) { p.tone = 1.0f; p.noiseRing = -0.9f; } },
        { "low band", [] (HatDsp::Params& p) { p.lowBand = 1.0f; } },
        { "stereo", [] (HatDsp::Params& p) { p.stereoWidth = 1.0f; } },
    };

    // Expected: 0.13 x the amplitude envelope (unit power after make-up), checked over 1024..8191.
    const double decay = std::pow (0.001, 1.0 / (0.8 * rate));
    double envelopePower = 0.0;
    for (int i = 1024; i < 8192; ++i)
        envelopePower += std::pow (decay, 2.0 * (i - 24));

    double lowest = 1e9, highest = -1e9;
    for (const auto& c : cases)
    {
        auto p = linearParams();
        c.edit (p);
        const auto out = renderHit (p, 8192);
        double power = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 1024; i < 8192; ++i)
                power += 0.5 * out.getSample (ch, i) * out.getSample (ch, i);
        const double level = dB (power / (envelopePower * 0.13 * 0.13));
        EXPECT_GT (level, -2.5) << c.name;
        EXPECT_LT (level, 1.5) << c.name; // the stereo pan law adds about 1 dB by design
        lowest = std::min (lowest, level);
        highest = std::max (highest, level);
    }
    EXPECT_LT (highest - lowest, 3.5);
}

TEST (HatDspMakeup, ResonanceChangeGlidesAndSettlesAtTheCompensatedLevel)
{
    // Turning the resonance on mid-hit moves the damping over 20 ms; the compensated level stays near flat.
    HatDsp voice;
    voice.prepare (rate, 512);
    auto p = linearParams();
    voice.setParams (p);
    voice.noteOn (1.0f);
    juce::AudioBuffer<float> out (1, 512 * 12);
    out.clear();
    for (int b = 0; b < 12; ++b)
    {
        if (b == 4)
            p.toneReso = 1.0f;
        juce::AudioBuffer<float> chunk (out.getArrayOfWritePointers(), 1, b * 512, 512);
        voice.setParams (p);
        voice.process (chunk, nullptr);
    }
    auto blockPower = [&] (int b)
    {
        double s = 0.0;
        for (int i = b * 512; i < (b + 1) * 512; ++i)
            s += out.getSample (0, i) * out.getSample (0, i);
        return s / std::pow (std::pow (0.001, 1.0 / (0.8 * rate)), 2.0 * b * 512);
    };
    EXPECT_NEAR (dB (blockPower (10) / blockPower (2)), 0.0, 2.0);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (out.getSample (0, i)));
}

//==============================================================================
// Oscillators

TEST (HatDspSpectrum, OscillatorsSitAtTheWarpedRatios)
{
    // The default spread places them at 205.3, 304.4, 369.6, 522.7, 540.0 and 800.0 Hz.
    const auto defaults = expectedFrequencies (0.6f, 0.0f);
    const double stated[6] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR (defaults[(size_t) i], stated[i], 0.05);

    struct Case
    {
        float spread, tune, pitch;
        int bank;
    };
    const Case cases[] = { { 0.6f, 0.0f, 0.0f, 0 }, { 0.0f, 0.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 },
                           { 0.6f, 7.0f, 0.0f, 0 }, { 0.6f, -5.0f, 12.0f, 0 }, { 0.6f, 0.0f, 0.0f, 1 } };
    for (const auto& c : cases)
    {
        HatDsp::Params p;
        p.metallicSpread = c.spread;
        p.tuneSt = c.tune;
        p.pitchSt = c.pitch;
        p.metalBank = c.bank;
        const Sustained held (p);
        const auto f = expectedFrequencies (c.spread, c.tune + c.pitch);
        const int first = c.bank == 0 ? 0 : 4;
        for (int i = first; i < 6; ++i)
        {
            const double fi = f[(size_t) i];
            const double off = std::max (held.power (fi + 2.5), held.power (fi - 2.5));
            EXPECT_GT (dB (held.power (fi) / off), 15.0) << "oscillator " << i + 1 << " spread " << c.spread
                                                         << " st " << c.tune + c.pitch;
        }
        if (c.bank != 0) // Pair: oscillators 1 to 4 are silent
            for (int i = 0; i < 4; ++i)
                EXPECT_LT (dB (held.power (f[(size_t) i]) / held.power (f[4])), -40.0) << i + 1;
    }
}

TEST (HatDspSpectrum, CrossModulationMakesSumAndDifferenceTones)
{
    // Full cross-modulation of the pair leaves only the products of oscillators 5 and 6.
    HatDsp::Params p;
    p.metalBank = 1;
    p.xmod = 1.0f;
    const Sustained held (p);
    const auto f = expectedFrequencies (0.6f, 0.0f);
    const double sum = held.power (f[4] + f[5]);
    const double difference = held.power (f[5] - f[4]);
    EXPECT_GT (dB (sum / held.power (f[4])), 30.0);
    EXPECT_GT (dB (sum / held.power (f[5])), 30.0);
    EXPECT_GT (dB (difference / held.power (f[5] - f[4] + 5.0)), 20.0);
}

TEST (HatDspSpectrum, StereoSpreadPansTheOuterOscillators)
{
    // Full width puts oscillator 5 hard left and oscillator 6 hard right.
    HatDsp::Params p;
    p.stereoWidth = 1.0f;
    const Sustained held (p, 2);
    const auto f = expectedFrequencies (0.6f, 0.0f);
    EXPECT_GT (dB (held.power (f[4], 0) / held.power (f[4], 1)), 30.0);
    EXPECT_GT (dB (held.power (f[5], 1) / held.power (f[5], 0)), 30.0);
    // Oscillators 1 and 2 sit at +-0.2: a little louder on their own side.
    const double tilt = 20.0 * std::log10 (1.2 / 0.8);
    EXPECT_NEAR (dB (held.power (f[0], 0) / held.power (f[0], 1)), tilt, 0.5);
    EXPECT_NEAR (dB (held.power (f[1], 1) / held.power (f[1], 0)), tilt, 0.5);
}

//==============================================================================
// Noise and the Ring

TEST (HatDspRing, CombPeaksAtTheRingFrequencyAndItsMultiples)
{
    struct Case
    {
        float amount, hz;
    };
    const Case cases[] = { { 0.99f, 3000.0f }, { 0.99f, 5000.0f }, { 0.99f, 8000.0f }, { -0.99f, 5000.0f } };
    for (const auto& c : cases)
    {
        HatDsp::Params p;
        p.noiseRing = c.amount;
        p.noiseRingHz = c.hz;
        p.noiseColor = 0.8f;
        const Sustained held (p, 1, true);

        // The centre of the resonance (power-weighted over +-150 Hz) lies within 15 Hz of the ring frequency.
        double weighted = 0.0, total = 0.0;
        for (double hz = c.hz - 150.0; hz <= c.hz + 150.0; hz += 5.0)
        {
            const double pw = held.power (hz, 0, 4096);
            weighted += pw * hz;
            total += pw;
        }
        EXPECT_NEAR (weighted / total, c.hz, 15.0) << c.amount << " " << c.hz;

        // Positive amounts ring at every multiple; negative ones at odd multiples only, with a dip at 2 fR.
        const double first = held.power (c.hz, 0, 4096);
        const double second = held.power (2.0 * c.hz, 0, 4096);
        const double between = held.power (1.5 * c.hz, 0, 4096);
        if (c.amount > 0.0f)
            EXPECT_GT (dB (second / between), 15.0) << c.hz;
        else
            EXPECT_LT (dB (second / first), -15.0) << c.hz;
    }
}

TEST (HatDspRing, VoiceStartedBeforePrepareTreatsTheRingAsOff)
{
    // An unprepared voice has no ring buffer; a non-zero Ring must not read it and plays as if the Ring were off.
    auto render = [] (float ring)
    {
        HatDsp voice;
        HatDsp::Params p;
        p.tone = 1.0f;
        p.noiseRing = ring;
        voice.setParams (p);
        voice.noteOn (1.0f);
        juce::AudioBuffer<float> out (2, 2048);
        out.clear();
        voice.process (out, nullptr);
        return out;
    };
    const auto withRing = render (0.8f);
    const auto without = render (0.0f);
    EXPECT_TRUE (identical (withRing, without, 0));
    EXPECT_GT (withRing.getMagnitude (0, 0, 2048), 0.0f);
    for (int i = 0; i < 2048; ++i)
        ASSERT_TRUE (std::isfinite (withRing.getSample (0, i)));
}

TEST (NoiseColour, ColoursMatchWhiteInTheMeasuringBandAndKeepTheirSlopes)
{
    koband::NoiseColour colour;
    colour.prepare (rate);
    EXPECT_EQ (colour.gains[0], 1.0f);
    EXPECT_EQ (colour.type, 0);

    // Power density at 1 kHz relative to 4 kHz, two octaves apart: 0, -6, -12, +6, +12 dB for the five colours.
    const double slopes[5] = { 0.0, 6.0, 12.0, -6.0, -12.0 };
    const int n = 1 << 17;
    std::vector<float> white ((size_t) n), coloured ((size_t) n);
    uint32_t r = 12345u;
    for (auto& w : white)
    {
        r = r * 1103515245u + 12345u;
        w = (float) ((double) (r >> 8) / 16777216.0 * 2.0 - 1.0);
    }

    double whiteBand = 0.0;
    for (int type = 0; type < 5; ++type)
    {
        colour.type = type;
        colour.reset();
        for (int i = 0; i < n; ++i)
            coloured[(size_t) i] = colour.process (white[(size_t) i]);

        // Power through a Q = 1 band-pass at 9 kHz, on a noise sequence other than the one prepare measured.
        juce::IIRFilter bandPass;
        bandPass.setCoefficients (juce::IIRCoefficients::makeBandPass (rate, 9000.0, 1.0));
        double band = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float y = bandPass.processSingleSampleRaw (coloured[(size_t) i]);
            if (i >= 4096)
                band += (double) y * y;
        }
        if (type == 0)
            whiteBand = band;
        EXPECT_NEAR (dB (band / whiteBand), 0.0, 0.5) << "colour " << type;

        const double low = powerAt (coloured.data(), n, 1000.0) + powerAt (coloured.data(), n, 1100.0);
        const double high = powerAt (coloured.data(), n, 4000.0) + powerAt (coloured.data(), n, 4400.0);
        EXPECT_NEAR (dB (low / high), slopes[type], 2.0) << "colour " << type;
    }

    // White keeps gain 1 whatever the rate; the measuring band sits at 9 kHz at both 44.1 and 48 kHz.
    for (double sr : { 22050.0, 44100.0, 96000.0, 0.0 })
    {
        koband::NoiseColour other;
        other.prepare (sr);
        EXPECT_EQ (other.gains[0], 1.0f) << sr;
        EXPECT_EQ (other.sampleRate, sr > 0.0 ? sr : 44100.0);
    }
}

//==============================================================================
// Envelopes and the end of the hit

TEST (HatDspEnvelope, HitEndsWhenTheEnvelopeIs80dBDown)
{
    struct Case
    {
        float decayMs, holdLevel, holdTimeMs;
        double expectedEnd; // first silent sample
    };
    // Attack of 24 samples, then decayMul^n < 1e-4 with decayMul = 0.001^(1 / (decay x 48)).
    auto decayEnd = [] (double ms) { return 24.0 + std::ceil (std::log (1e-4) / std::log (std::pow (0.001, 1.0 / (ms * 48.0)))); };
    const Case cases[] = {
        { 15.0f, 0.0f, 0.0f, decayEnd (15.0) },  { 80.0f, 0.0f, 0.0f, decayEnd (80.0) },
        { 5.0f, 0.0f, 0.0f, decayEnd (15.0) },   { 2000.0f, 0.0f, 0.0f, decayEnd (800.0) },
        // Full hold blends in half of a tail that falls 60 dB over 300 ms: it ends when that half is below 1e-4.
        { 15.0f, 1.0f, 300.0f, 24.0 + 300.0 * 48.0 * std::log (2e-4) / std::log (1e-3) },
        { 15.0f, 1.0f, 100.0f, 24.0 + 300.0 * 48.0 * std::log (2e-4) / std::log (1e-3) },
    };
    for (const auto& c : cases)
    {
        auto p = linearParams();
        p.decayMs = c.decayMs;
        p.holdLevel = c.holdLevel;
        p.holdTimeMs = c.holdTimeMs;
        const auto out = renderHit (p, 48000 * 2, 1);
        EXPECT_NEAR (lastNonZero (out) + 1, c.expectedEnd, std::max (2.0, c.expectedEnd * 0.002)) << c.decayMs;
    }
    EXPECT_NEAR (decayEnd (15.0) / 48.0, 0.5 + 20.0, 0.1); // 0.5 ms attack + 20 ms
}

TEST (HatDspEnvelope, SynthEnvelopeGatesTheSoundWhileTheVoiceRunsOn)
{
    HatDsp voice;
    voice.prepare (rate, 512);
    auto p = linearParams();
    p.synLengthMs = 10.0f;
    p.synReleaseMs = 5.0f;
    voice.setParams (p);
    voice.noteOn (1.0f);
    juce::AudioBuffer<float> out (1, 2048);
    out.clear();
    voice.process (out, nullptr);
    EXPECT_TRUE (voice.isActive());
    EXPECT_GT (out.getMagnitude (0, 0, 480), 0.01f);          // open until 10 ms
    EXPECT_EQ (out.getMagnitude (0, 720, 2048 - 720), 0.0f);  // closed from 15 ms on
    // Half way down the release the gate is at one half: compare against the same hit with a long length.
    p.synLengthMs = 3000.0f;
    const auto open = renderHit (p, 2048, 1);
    EXPECT_NEAR (out.getSample (0, 600) / open.getSample (0, 600), 0.5f, 1e-3f);

    // The shape against a flat envelope: linear attack, cubic decay to the sustain level.
    struct Case
    {
        float attackMs, decayMs, sustain, atMs, expected;
    };
    const Case cases[] = { { 10.0f, 150.0f, 1.0f, 5.0f, 0.5f },   { 0.0f, 100.0f, 0.0f, 50.0f, 0.125f },
                           { 0.0f, 150.0f, 0.0f, 75.0f, 0.125f }, { 0.0f, 100.0f, 0.5f, 150.0f, 0.5f },
                           { 0.0f, 100.0f, 0.5f, 50.0f, 0.5625f } };
    for (const auto& c : cases)
    {
        auto shaped = linearParams();
        shaped.synAttackMs = c.attackMs;
        shaped.synDecayMs = c.decayMs;
        shaped.synSustain = c.sustain;
        const auto a = renderHit (shaped, 9600, 1);
        const int i = (int) (c.atMs * 48.0f);
        const auto flat = renderHit (linearParams(), 9600, 1);
        EXPECT_NEAR (a.getSample (0, i) / flat.getSample (0, i), c.expected, 1e-3f) << c.atMs << " ms";
    }
}

TEST (HatDspEnvelope, VelocityScalesLevelToneAndDrive)
{
    // Velocity 0 at full sensitivity: 24 dB down, tone filter an octave lower, drive 0.25 lower.
    auto soft = linearParams();
    soft.velocitySens = 1.0f;
    soft.drive = 0.25f;
    soft.toneFilterHz = 12000.0f;
    auto loud = linearParams();
    loud.velocitySens = 1.0f;
    loud.drive = 0.0f;
    loud.toneFilterHz = 6000.0f;
    const auto a = renderHit (soft, 4096, 1, 0.0f);
    const auto b = renderHit (loud, 4096, 1, 1.0f);
    const float ratio = std::pow (10.0f, -24.0f / 20.0f);
    const float peak = b.getMagnitude (0, 0, 4096);
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR (a.getSample (0, i), ratio * b.getSample (0, i), 1e-5f * peak) << i;

    // At velocity 1 the sensitivity makes no difference.
    auto insensitive = loud;
    insensitive.velocitySens = 0.0f;
    EXPECT_TRUE (identical (renderHit (insensitive, 4096, 1), b, 0));
}

//==============================================================================
// Repeats, channels and layer B

TEST (HatDspRender, RepeatedHitsAreBitIdentical)
{
    for (const auto& p : { HatDsp::Params(), heavyParams() })
    {
        HatDsp voice;
        voice.prepare (rate, 512);
        juce::AudioBuffer<float> first (2, 8192), second (2, 8192), restarted (2, 4096);
        for (auto* b : { &first, &second, &restarted })
            b->clear();
        voice.setParams (p);
        voice.noteOn (0.8f);
        voice.process (first, nullptr);
        voice.setParams (p);
        voice.noteOn (0.8f); // restarts a sounding hit
        voice.process (second, nullptr);
        voice.noteOn (0.8f);
        voice.process (restarted, nullptr);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (identical (first, second, ch)) << ch;
            EXPECT_TRUE (identical (first, restarted, ch, 0, 0, 4096)) << ch;
        }
        // Block size makes no difference either.
        const auto blocky = renderHit (p, 8192, 2, 0.8f, rate, 37);
        EXPECT_TRUE (identical (first, blocky, 0));
        EXPECT_TRUE (identical (first, blocky, 1));
    }
}

TEST (HatDspRender, ResetSoundsExactlyAsPrepare)
{
    // A voice that has played other settings, once reset, renders the next hit as a freshly prepared one does.
    for (const auto& p : { HatDsp::Params(), heavyParams() })
    {
        HatDsp used;
        used.prepare (44100.0, 512);
        juce::AudioBuffer<float> scratch (2, 4096), fromReset (2, 8192), fromPrepare (2, 8192);
        scratch.clear();
        auto other = heavyParams();
        other.noiseType = 3;
        other.tuneSt = 5.0f;
        used.setParams (other);
        used.noteOn (0.6f);
        used.process (scratch, nullptr);

        used.reset();
        HatDsp fresh;
        fresh.prepare (44100.0, 512);
        for (auto* v : { &used, &fresh })
        {
            v->setParams (p);
            v->noteOn (1.0f);
        }
        fromReset.clear();
        fromPrepare.clear();
        used.process (fromReset, nullptr);
        fresh.process (fromPrepare, nullptr);
        EXPECT_TRUE (identical (fromReset, fromPrepare, 0));
        EXPECT_TRUE (identical (fromReset, fromPrepare, 1));
    }
}

TEST (HatDspRender, ChannelsWrittenAndSummed)
{
    // Mono voice: the first eight channels get the same samples added; channels 9 and up are untouched.
    {
        HatDsp voice;
        voice.prepare (rate, 512);
        voice.setParams ({});
        voice.noteOn (1.0f);
        juce::AudioBuffer<float> out (10, 256);
        for (int ch = 0; ch < 10; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.25f, 256);
        voice.process (out, nullptr);
        EXPECT_GT (std::abs (out.getSample (0, 100) - 0.25f), 1e-4f);
        for (int ch = 1; ch < 8; ++ch)
            EXPECT_EQ (std::memcmp (out.getReadPointer (0), out.getReadPointer (ch), 256 * sizeof (float)), 0) << ch;
        for (int ch = 8; ch < 10; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.25f);
    }

    // Stereo voice: one channel gets the mean of left and right; a third channel gets the mean as well.
    HatDsp::Params p;
    p.stereoWidth = 1.0f;
    const auto two = renderHit (p, 2048, 2);
    const auto one = renderHit (p, 2048, 1);
    const auto three = renderHit (p, 2048, 3);
    EXPECT_NE (std::memcmp (two.getReadPointer (0), two.getReadPointer (1), 2048 * sizeof (float)), 0);
    EXPECT_TRUE (identical (two, three, 0));
    EXPECT_TRUE (identical (two, three, 1));
    for (int i = 0; i < 2048; ++i)
    {
        const float mean = 0.5f * (two.getSample (0, i) + two.getSample (1, i));
        ASSERT_EQ (one.getSample (0, i), mean) << i;
        ASSERT_EQ (three.getSample (2, i), mean) << i;
    }

    // Without stereo spread the two channels are the same.
    const auto mono = renderHit ({}, 2048, 2);
    EXPECT_EQ (std::memcmp (mono.getReadPointer (0), mono.getReadPointer (1), 2048 * sizeof (float)), 0);
}

TEST (HatDspRender, FeatureSwitchesTakeEffectAtTheNextHit)
{
    HatDsp voice;
    voice.prepare (rate, 512);
    HatDsp::Params p;
    voice.setParams (p);
    voice.noteOn (1.0f);
    juce::AudioBuffer<float> out (2, 512);
    out.clear();
    p.stereoWidth = 1.0f; // turned on mid-hit: the hit stays mono
    voice.setParams (p);
    voice.process (out, nullptr);
    EXPECT_EQ (std::memcmp (out.getReadPointer (0), out.getReadPointer (1), 512 * sizeof (float)), 0);

    out.clear();
    voice.noteOn (1.0f);
    voice.process (out, nullptr);
    EXPECT_NE (std::memcmp (out.getReadPointer (0), out.getReadPointer (1), 512 * sizeof (float)), 0);
}

TEST (HatDspLayerB, LayerBAloneFollowsTheDriveCurve)
{
    struct Case
    {
        float drive, input, expected;
    };
    const Case cases[] = {
        { 0.15f, 1.0f, 0.76477f },   { 0.15f, 0.5f, 0.5f },     { 0.15f, -0.5f, -0.5f },
        { 0.15f, 1e-3f, 1.12694e-3f }, { 1.0f, 1.0f, 0.50032f }, { 1.0f, 1e-3f, 4.02757e-3f },
        { 1.0f, 0.5f, 0.5f },        { 0.0f, 0.25f, 0.25f },
    };
    for (const auto& c : cases)
    {
        HatDsp voice;
        voice.prepare (rate, 512);
        HatDsp::Params p;
        p.drive = c.drive;
        voice.setParams (p);
        juce::AudioBuffer<float> out (3, 64);
        out.clear();
        std::vector<float> b (64, c.input);
        voice.process (out, b.data());
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR (out.getSample (ch, 63), c.expected, std::abs (c.expected) * 2e-4f + 1e-6f)
                << "drive " << c.drive << " input " << c.input;
    }

    // Without layer B an idle voice leaves the buffer as it is.
    HatDsp idle;
    idle.prepare (rate, 512);
    juce::AudioBuffer<float> out (2, 64);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 0.3f, 64);
    idle.process (out, nullptr);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (out.getSample (ch, i), 0.3f);
}

TEST (HatDspLayerB, DriveNormalisationFollowsAGlidingDrive)
{
    // The normalisation 0.5 / tanh(0.5 k) is worked out only when the drive moves; while the drive glides
    // during a hit, layer B must still be shaped by the curve of each sample's drive.
    const int n = 2048;
    std::vector<float> layerB ((size_t) n);
    for (int i = 0; i < n; ++i)
        layerB[(size_t) i] = 0.8f * (float) std::sin (0.01 * i);

    auto render = [&] (const float* b)
    {
        HatDsp voice;
        voice.prepare (rate, 512);
        HatDsp::Params p;
        p.drive = 0.0f;
        voice.setParams (p);
        voice.noteOn (1.0f);
        juce::AudioBuffer<float> out (1, n);
        out.clear();
        juce::AudioBuffer<float> head (out.getArrayOfWritePointers(), 1, 0, 256);
        voice.process (head, b);
        p.drive = 1.0f; // glides over the next 960 samples
        voice.setParams (p);
        juce::AudioBuffer<float> tail (out.getArrayOfWritePointers(), 1, 256, n - 256);
        voice.process (tail, b != nullptr ? b + 256 : nullptr);
        return out;
    };
    const auto mixed = render (layerB.data());
    const auto alone = render (nullptr);

    koband::LinearRamp drive;
    drive.reset (rate, 0.02);
    drive.setCurrentAndTargetValue (0.0f);
    for (int i = 0; i < n; ++i)
    {
        if (i == 256)
            drive.setTargetValue (1.0f);
        const float d = drive.getNextValue();
        const float k = 8.0f * d + 0.05f;
        const float expected = 0.5f / std::tanh (0.5f * k) * std::tanh (k * layerB[(size_t) i]);
        ASSERT_NEAR (mixed.getSample (0, i) - alone.getSample (0, i), expected, 2e-5f) << i;
    }
}

TEST (HatDspRender, NoAllocationInSetParamsNoteOnOrProcess)
{
    HatDsp voice;
    voice.prepare (rate, 512);
    auto p = heavyParams();
    juce::AudioBuffer<float> out (2, 512);
    std::vector<float> layerB (512, 0.1f);
    voice.setParams (p);
    voice.noteOn (1.0f);
    voice.process (out, layerB.data());

    testsupport::ScopedNoAllocation guard;
    for (int b = 0; b < 8; ++b)
    {
        p.metallicSpread = 0.1f * (float) b; // every make-up sum reruns
        p.noiseColor = 0.1f * (float) b;
        p.lowBandHz = 500.0f + 100.0f * (float) b;
        p.noiseRingHz = 3000.0f + 500.0f * (float) b;
        voice.setParams (p);
        if (b % 3 == 0)
            voice.noteOn (0.7f);
        voice.process (out, b % 2 == 0 ? layerB.data() : nullptr);
    }
    EXPECT_EQ (guard.counts().allocations, 0);
    EXPECT_EQ (guard.counts().frees, 0);
}

TEST (HatDspRender, EveryRateStaysFiniteAndBounded)
{
    for (double sr : { 22050.0, 44100.0, 48000.0, 96000.0 })
    {
        auto p = heavyParams();
        p.drive = 1.0f;
        p.outputDb = 12.0f;
        p.pitchSt = 48.0f;
        p.tuneSt = 12.0f;
        const auto out = renderHit (p, (int) sr / 2, 2, 1.0f, sr, 256);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                const float y = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y)) << sr;
                ASSERT_LT (std::abs (y), 10.0f) << sr;
            }
    }
}

TEST (HatDspRender, GoldenSignatures)
{
    // RMS per 10 ms over the first 100 ms of two fixed hits (default and every feature on), per channel.
    // An optimisation that changes the sound changes these; regenerate them only on purpose.
    const float expected[2][2][10] = {
        { { 4.218852e-02f, 1.899990e-02f, 7.508317e-03f, 3.939088e-03f, 1.393366e-03f, 6.096415e-04f, 2.098350e-04f,
            1.019644e-04f, 3.902251e-05f, 1.861697e-05f },
          { 4.218852e-02f, 1.899990e-02f, 7.508317e-03f, 3.939088e-03f, 1.393366e-03f, 6.096415e-04f, 2.098350e-04f,
            1.019644e-04f, 3.902251e-05f, 1.861697e-05f } },
        { { 5.367430e-02f, 2.831289e-02f, 1.439177e-02f, 8.486595e-03f, 6.077058e-03f, 4.202833e-03f, 3.036867e-03f,
            2.548827e-03f, 1.833742e-03f, 1.476717e-03f },
          { 6.136509e-02f, 3.107271e-02f, 1.711199e-02f, 1.019541e-02f, 7.308222e-03f, 4.946633e-03f, 3.619528e-03f,
            2.913894e-03f, 2.243861e-03f, 1.793679e-03f } },
    };
    for (int which = 0; which < 2; ++which)
    {
        const auto out = renderHit (which == 0 ? HatDsp::Params() : heavyParams(), 4800, 2, 0.8f, rate, 480);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 10; ++k)
                EXPECT_NEAR (out.getRMSLevel (ch, k * 480, 480), expected[which][ch][k], expected[which][ch][k] * 1e-4f)
                    << (which == 0 ? "default" : "heavy") << " channel " << ch << " window " << k;
    }
}
