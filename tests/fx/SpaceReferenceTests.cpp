// Space against a plain reference: the reverb written out sample by sample and stage by stage (pre-delay, low
// cut, four diffuser stages, sixteen feedback lines, early and late parts, output filters, mix glide) in
// straightforward single-precision code with the C library's functions, and compared with the stage, which
// works in chunks and passes, four lines to a lane, with its sines by series.
#include <gtest/gtest.h>
#include "fx/SpaceVerb.h"
#include "HeatSculptSpaceSignals.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <vector>

using orlam::fx::MiniStripParams;
using orlam::fx::SpaceVerb;

namespace
{
struct Ring
{
    std::vector<float> buffer;
    int mask = 0, writePos = 0;

    void allocate (int minLength)
    {
        int length = 1;
        while (length < minLength)
            length <<= 1;
        buffer.assign ((size_t) length, 0.0f);
        mask = length - 1;
    }
    void write (float v)
    {
        buffer[(size_t) writePos] = v;
        writePos = (writePos + 1) & mask;
    }
    // Age 0 is the latest value written.
    float at (int age) const { return buffer[(size_t) ((writePos - 1 - age) & mask)]; }
};

class PlainSpace
{
public:
    explicit PlainSpace (double rate) : sr (rate)
    {
        for (auto& line : preDelay)
            line.allocate ((int) std::ceil (1.04 * sr) + 12);
        for (auto& stage : diffuser)
            for (auto& line : stage)
                line.allocate ((int) std::ceil (0.06 * sr) + 12);
        for (auto& line : lines)
            line.allocate ((int) std::ceil (0.26 * sr) + (int) std::ceil (0.016 * sr) + 20);
        const auto constants = SpaceVerb::drawLineConstants();
        for (int k = 0; k < 16; ++k)
        {
            lengthScale[k] = constants.lengthScale[(size_t) k];
            lfoRate[k] = constants.lfoRateHz[(size_t) k];
            lfoPhase[k] = constants.lfoPhase[(size_t) k];
        }
        glideSteps = (int) std::floor (0.03 * sr);
        lowCutCoef = (float) (1.0 - std::exp (-1.0 / (0.02 * sr)));
    }

    void process (float* left, float* right, int n, const MiniStripParams& p)
    {
        // Block entry: the settings, recomputed when they change; the mix glide's target; the low cut's.
        const double beats[10] = { 0.0, 0.03125, 0.0416667, 0.0625, 0.0833333, 0.125, 0.1666667, 0.25, 0.3333333, 0.5 };
        const double preDelayMs = std::clamp (beats[std::clamp (p.spacePreDelay, 0, 9)] * 60000.0 / std::max (p.bpm, 20.0), 0.0, 1000.0);
        const int type = p.spaceType == 0 ? 0 : p.spaceType == 1 ? 1 : 2;
        const float size = std::clamp (p.spaceSize, 0.0f, 1.0f), damp = std::clamp (p.spaceDamp, 0.0f, 1.0f);
        const Type& t = types[type];
        const float t60 = t.decayLo + std::clamp (p.spaceDecay, 0.0f, 1.0f) * (t.decayHi - t.decayLo);
        if (! valid || type != cachedType || size != cachedSize || t60 != cachedT60 || damp != cachedDamp || preDelayMs != cachedPreDelay)
        {
            derive (t, size, t60, damp, preDelayMs);
            cachedType = type;
            cachedSize = size;
            cachedT60 = t60;
            cachedDamp = damp;
            cachedPreDelay = preDelayMs;
            valid = true;
        }
        const float mix = std::clamp (p.spaceMix, 0.0f, 1.0f);
        if (! (std::abs (mix - mixTarget) <= 1.17549435e-38f || std::abs (mix - mixTarget) <= 1.1920929e-7f * std::max (std::abs (mix), std::abs (mixTarget))))
        {
            mixTarget = mix;
            mixCountdown = glideSteps;
            mixStep = (mix - mixNow) / (float) glideSteps;
        }
        const float lowCutTarget = p.spaceLowCutHz > 0.0f ? std::clamp (p.spaceLowCutHz, 20.0f, 500.0f) : 0.0f;
        const bool lowCutInPath = lowCutTarget > 0.0f || lowCutNow > 0.5f;

        for (int i = 0; i < n; ++i)
        {
            const float x[2] = { left[i], right != nullptr ? right[i] : left[i] };

            // Pre-delay.
            float pre[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                preDelay[ch].write (x[ch]);
                pre[ch] = preDelay[ch].at (preDelaySamples);
            }

            // Low cut: two zero-delay-feedback one-pole high-passes per channel.
            if (lowCutInPath)
            {
                lowCutNow += (lowCutTarget - lowCutNow) * lowCutCoef;
                if (lowCutNow <= 0.5f)
                    lowCutState = {};
                else
                {
                    const float g = (float) std::tan (M_PI * lowCutNow / sr), k = g / (1.0f + g);
                    for (int ch = 0; ch < 2; ++ch)
                        for (float& s : lowCutState[(size_t) ch])
                        {
                            const float v = (pre[ch] - s) * k, lp = s + v;
                            s = lp + v;
                            pre[ch] = pre[ch] - lp;
                        }
                }
            }

            // Diffuser: per stage, write, read at the delay into the shuffled slot with the sign, Hadamard mix.
            float d[8];
            for (int k = 0; k < 8; ++k)
                d[k] = pre[k % 2];
            for (int s = 0; s < 4; ++s)
            {
                float shuffled[8] = {};
                for (int k = 0; k < 8; ++k)
                {
                    diffuser[s][k].write (d[k]);
                    shuffled[destinations[s][k]] = signs[s][k] * diffuser[s][k].at (diffuserDelay[s][k]);
                }
                for (int row = 0; row < 8; ++row)
                {
                    float sum = 0.0f;
                    for (int col = 0; col < 8; ++col)
                        sum += (__builtin_popcount (row & col) % 2 == 0 ? 1.0f : -1.0f) * shuffled[col];
                    d[row] = 0.35355339f * sum;
                }
            }

            // Feedback lines: modulated cubic reads, two-band decay.
            float out[16], total = 0.0f;
            for (int k = 0; k < 16; ++k)
            {
                lfoPhase[k] += lfoRate[k] * (twoPi / (float) sr);
                if (lfoPhase[k] > twoPi)
                    lfoPhase[k] -= twoPi;
                lengthNow[k] += (lengthTarget[k] - lengthNow[k]) * 0.0004f;
                const float pos = lengthNow[k] + modDepth * (float) std::sin ((double) lfoPhase[k]);
                const int whole = (int) pos;
                const float f = pos - (float) whole;
                const float a = lines[k].at (whole - 1), b = lines[k].at (whole), c = lines[k].at (whole + 1),
                            e = lines[k].at (whole + 2);
                const float c1 = 0.5f * (c - a), c2 = a - 2.5f * b + 2.0f * c - 0.5f * e, c3 = 0.5f * (e - a) + 1.5f * (b - c);
                const float y = b + f * (c1 + f * (c2 + f * c3));
                dampState[k] += (y - dampState[k]) * dampCoef;
                out[k] = gainHigh[k] * y + (gain[k] - gainHigh[k]) * dampState[k];
                total += out[k];
            }
            // The reflection: each line takes back its output less an eighth of the sum, plus the diffused input.
            for (int k = 0; k < 16; ++k)
                lines[k].write (out[k] - 0.125f * total + (k < 8 ? 1.0f : -1.0f) * d[k % 8]);

            // Early and late parts, output filters, mix.
            float early[2] = {}, late[2] = {};
            for (int k = 0; k < 8; ++k)
            {
                early[0] += d[k];
                early[1] += (k % 2 == 0 ? 1.0f : -1.0f) * d[k];
            }
            for (int k = 0; k < 16; ++k)
            {
                late[0] += signL[k] * out[k];
                late[1] += signR[k] * out[k];
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                early[ch] *= 0.35355339f;
                late[ch] *= 0.25f;
            }
            if (mixCountdown > 0)
                mixNow = --mixCountdown == 0 ? mixTarget : mixNow + mixStep;
            for (int ch = 0; ch < 2; ++ch)
            {
                const float wet = t.earlyLevel * early[ch] + late[ch];
                highPass[ch] += (wet - highPass[ch]) * highPassCoef;
                lowPass[ch] += ((wet - highPass[ch]) - lowPass[ch]) * lowPassCoef;
                const float y = x[ch] * (1.0f - mixNow) + t.outputGain * mixNow * lowPass[ch];
                if (ch == 0)
                    left[i] = y;
                else if (right != nullptr)
                    right[i] = y;
            }
        }
    }

private:
    struct Type
    {
        float decayLo, decayHi, diffuserLoMs, diffuserHiMs, lineLoMs, lineHiMs, extraPreDelayMs, highRatioBase,
              dampBaseHz, toneBaseHz, outputHighPassHz, modDepthMs, earlyLevel, outputGain;
    };
    static constexpr Type types[3] = {
        { 0.7f, 4.0f, 10.0f, 28.0f, 18.0f, 40.0f, 0.0f, 0.55f, 4500.0f, 13000.0f, 140.0f, 0.9f, 0.25f, 1.0f },
        { 0.25f, 1.5f, 14.0f, 42.0f, 22.0f, 55.0f, 1.5f, 0.5f, 3200.0f, 10000.0f, 120.0f, 0.6f, 0.55f, 1.27f },
        { 1.0f, 5.5f, 35.0f, 95.0f, 45.0f, 110.0f, 14.0f, 0.55f, 3000.0f, 9000.0f, 100.0f, 1.2f, 0.3f, 2.02f },
    };
    static constexpr float offsets[4][8] = {
        { 0.6122461f, 0.9225416f, 0.5515743f, 0.5816393f, 0.2573183f, 0.5668649f, 0.7146675f, 0.5621836f },
        { 0.3529460f, 0.5837929f, 0.9844761f, 0.8802841f, 0.3155560f, 0.9180111f, 0.5376886f, 0.7065690f },
        { 0.7785881f, 0.9579082f, 0.7288694f, 0.9262132f, 0.2643134f, 0.6947700f, 0.7660060f, 0.2658502f },
        { 0.2070539f, 0.3099689f, 0.3332963f, 0.7021092f, 0.3732069f, 0.9763069f, 0.8892372f, 0.8728319f },
    };
    static constexpr float signs[4][8] = { { 1, -1, 1, -1, 1, -1, 1, -1 }, { -1, 1, -1, -1, 1, -1, -1, -1 },
                                           { -1, -1, -1, -1, 1, -1, 1, -1 }, { 1, -1, -1, -1, 1, -1, -1, 1 } };
    static constexpr int destinations[4][8] = { { 3, 4, 5, 1, 7, 6, 0, 2 }, { 5, 4, 6, 7, 1, 0, 2, 3 },
                                                { 0, 4, 2, 6, 1, 3, 5, 7 }, { 7, 3, 5, 2, 4, 6, 0, 1 } };
    static constexpr float signL[16] = { 1, 1, -1, 1, 1, -1, 1, -1, 1, 1, -1, -1, 1, -1, -1, 1 };
    static constexpr float signR[16] = { 1, -1, 1, 1, -1, -1, 1, 1, -1, 1, 1, -1, -1, -1, 1, 1 };
    static constexpr float twoPi = 6.28318530717958647692f;

    // A one-pole coefficient; the corner stays below 0.49 of the rate as the stage keeps it (only the tone
    // low-pass at 22.05 kHz would reach past it).
    float onePole (float hz) const { return 1.0f - std::exp (-twoPi * std::min (hz, 0.49f * (float) sr) / (float) sr); }

    void derive (const Type& t, float size, float t60, float damp, double preDelayMs)
    {
        const float rate = (float) sr, d = 2.0f * (damp - 0.5f);
        const float t60High = std::max (0.05f, std::clamp (t.highRatioBase * std::exp2 (-1.3f * d), 0.15f, 1.0f) * t60);
        dampCoef = onePole (std::clamp (t.dampBaseHz * std::exp2 (-d), 1200.0f, 9000.0f));
        lowPassCoef = onePole (std::clamp (t.toneBaseHz * std::exp2 (-1.5f * d), 3000.0f, 18000.0f));
        highPassCoef = onePole (t.outputHighPassHz);
        modDepth = t.modDepthMs * 0.001f * rate;
        preDelaySamples = std::max (0, (int) (((float) preDelayMs + t.extraPreDelayMs) * 0.001f * rate));
        const float diffuserBase = (t.diffuserLoMs + size * (t.diffuserHiMs - t.diffuserLoMs)) * 0.001f * rate;
        for (int s = 0; s < 4; ++s)
        {
            const float span = diffuserBase / (float) (2 << s);
            for (int k = 0; k < 8; ++k)
                diffuserDelay[s][k] = std::max (1, (int) (((float) k + offsets[s][k]) * span / 8.0f));
        }
        const float lineBase = (t.lineLoMs + size * (t.lineHiMs - t.lineLoMs)) * 0.001f * rate;
        for (int k = 0; k < 16; ++k)
        {
            lengthTarget[k] = std::exp2 ((float) k / 16.0f) * lineBase * lengthScale[k];
            if (! valid)
                lengthNow[k] = lengthTarget[k];
            gain[k] = std::pow (10.0f, -3.0f * lengthTarget[k] / (rate * t60));
            gainHigh[k] = std::pow (10.0f, -3.0f * lengthTarget[k] / (rate * t60High));
        }
    }

    double sr;
    Ring preDelay[2], diffuser[4][8], lines[16];
    int diffuserDelay[4][8] {};
    float lengthScale[16] {}, lfoRate[16] {}, lfoPhase[16] {}, lengthTarget[16] {}, lengthNow[16] {}, gain[16] {},
          gainHigh[16] {}, dampState[16] {};
    float dampCoef = 0, lowPassCoef = 0, highPassCoef = 0, modDepth = 0;
    int preDelaySamples = 0;
    float highPass[2] {}, lowPass[2] {};
    std::array<std::array<float, 2>, 2> lowCutState {};
    float lowCutCoef, lowCutNow = 0.0f;
    float mixNow = 0.0f, mixTarget = 0.0f, mixStep = 0.0f;
    int mixCountdown = 0, glideSteps;
    bool valid = false;
    int cachedType = -1;
    float cachedSize = 0, cachedT60 = 0, cachedDamp = 0;
    double cachedPreDelay = 0;
};
} // namespace

// Every type with its settings at the ends of their ranges and between, at three rates, in blocks of one
// sample and more, stereo and mono, with the settings moving halfway (lines gliding to a new size, the low
// cut gliding in or out, the mix gliding, a tempo change moving the pre-delay): the stage stays within -80 dB
// of the reference's peak, sample for sample (-88 dB at worst here). The two differ by rounding only: sums
// formed in another order (four lines at a time), the interpolation's coefficients sharing their parts, and
// the modulation's sines by series, the nearest float nearly always. The read positions are where rounding
// tells: moving every sine by one unit in the last place moves these outputs by -77 to -96 dB, and the
// network carries each difference around its lines for the length of the tail. A low-band gain 0.1 % off,
// or a reflection of 0.1251 in place of 1/8, already shows at -61 to -73 dB in some of these cases; a wrong
// delay, sign, interpolation or glide lies far above.
TEST (SpaceReference, StageFollowsThePlainReference)
{
    struct Case
    {
        double rate;
        int block, channels;
        int type;
        float size, decay, damp, mix, lowCut;
        int preDelay;
        // Halfway: the new size, low cut, mix and tempo.
        float size2, lowCut2, mix2;
        double bpm2;
    };
    const Case cases[] = {
        { 48000.0, 512, 2, 0, 0.5f, 0.5f, 0.5f, 1.0f, 0.0f, 0, 0.5f, 0.0f, 1.0f, 120.0 },
        { 48000.0, 37, 2, 1, 0.0f, 1.0f, 0.0f, 0.6f, 120.0f, 5, 0.9f, 0.0f, 0.3f, 90.0 },
        { 44100.0, 1, 2, 2, 1.0f, 1.0f, 1.0f, 1.0f, 500.0f, 9, 0.2f, 80.0f, 1.0f, 10.0 },
        { 96000.0, 256, 2, 7, 0.3f, 0.0f, 0.8f, 0.5f, 10.0f, 3, 0.3f, 900.0f, 0.0f, 200.0 },
        { 44100.0, 100, 1, 0, 0.8f, 0.9f, 0.2f, 1.0f, 0.0f, 7, 0.1f, 200.0f, 1.0f, 120.0 },
        { 48000.0, 64, 2, 1, 1.0f, 0.3f, 1.0f, 0.25f, 300.0f, 1, 1.0f, 300.0f, 0.75f, 150.0 },
    };
    for (const auto& c : cases)
    {
        SpaceVerb stage;
        stage.prepare (c.rate, c.block, c.channels);
        PlainSpace reference (c.rate);

        const int n = (int) (0.7 * c.rate);
        juce::AudioBuffer<float> signal (2, n);
        std::mt19937 rng (5);
        hss::fillNoise (signal, rng, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
        {
            signal.clear (ch, n / 8, n / 4);          // a burst, its tail
            signal.clear (ch, n / 2 + n / 16, n / 4); // a second one after the change
        }
        juce::AudioBuffer<float> expected (signal);

        MiniStripParams p;
        p.spaceOn = true;
        p.spaceType = c.type;
        p.spaceSize = c.size;
        p.spaceDecay = c.decay;
        p.spaceDamp = c.damp;
        p.spaceMix = c.mix;
        p.spaceLowCutHz = c.lowCut;
        p.spacePreDelay = c.preDelay;
        for (int start = 0; start < n; start += c.block)
        {
            if (start >= n / 2)
            {
                p.spaceSize = c.size2;
                p.spaceLowCutHz = c.lowCut2;
                p.spaceMix = c.mix2;
                p.bpm = c.bpm2;
            }
            const int length = std::min (c.block, n - start);
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), c.channels, start, length);
            stage.process (view, p);
            reference.process (expected.getWritePointer (0, start), c.channels > 1 ? expected.getWritePointer (1, start) : nullptr,
                               length, p);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const float peak = expected.getMagnitude (ch, 0, n);
            double worst = 0.0;
            int worstAt = 0;
            for (int i = 0; i < n; ++i)
            {
                const double d = std::abs ((double) signal.getSample (ch, i) - expected.getSample (ch, i));
                if (d > worst)
                {
                    worst = d;
                    worstAt = i;
                }
            }
            EXPECT_LT (hss::dB (worst / peak), -80.0) << "type " << c.type << " rate " << c.rate << " block " << c.block
                                                        << " channel " << ch << ", worst at sample " << worstAt;
            if (std::getenv ("PLINQ_REFERENCE_PRINT") != nullptr)
                std::printf ("type %d rate %g block %d ch %d: worst %.1f dB at %d\n", c.type, c.rate, c.block, ch,
                             hss::dB (worst / peak), worstAt);
        }
    }
}
