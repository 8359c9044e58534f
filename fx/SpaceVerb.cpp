#include "fx/SpaceVerb.h"
#include "dsp/Random48.h"

#include <cmath>
#include <cstdint>

namespace orlam::fx
{
const double preDelayBeats[10] = { 0.0, 0.03125, 0.0416667, 0.0625, 0.0833333, 0.125, 0.1666667, 0.25, 0.3333333, 0.5 };

const float SpaceVerb::lineSignL[SpaceVerb::numLines] = { 1, 1, -1, 1, 1, -1, 1, -1, 1, 1, -1, -1, 1, -1, -1, 1 };
const float SpaceVerb::lineSignR[SpaceVerb::numLines] = { 1, -1, 1, 1, -1, -1, 1, 1, -1, 1, 1, -1, -1, -1, 1, 1 };

namespace
{
struct SpaceType
{
    float decayLo, decayHi;           // T60 in s at decay 0 and 1
    float diffuserLoMs, diffuserHiMs; // diffuser base at size 0 and 1
    float lineLoMs, lineHiMs;         // feedback line base at size 0 and 1
    float extraPreDelayMs;
    float highRatioBase;
    float dampBaseHz;
    float toneBaseHz;
    float outputHighPassHz;
    float modDepthMs;
    float earlyLevel;
    float outputGain;
};

constexpr SpaceType spaceTypes[3] = {
    { 0.7f,  4.0f, 10.0f, 28.0f, 18.0f, 40.0f,  0.0f,  0.55f, 4500.0f, 13000.0f, 140.0f, 0.9f, 0.25f, 1.0f },  // Plate
    { 0.25f, 1.5f, 14.0f, 42.0f, 22.0f, 55.0f,  1.5f,  0.5f,  3200.0f, 10000.0f, 120.0f, 0.6f, 0.55f, 1.27f }, // Room
    { 1.0f,  5.5f, 35.0f, 95.0f, 45.0f, 110.0f, 14.0f, 0.55f, 3000.0f, 9000.0f,  100.0f, 1.2f, 0.3f,  2.02f }, // Hall
};

constexpr float diffuserOffsets[4][8] = {
    { 0.6122461f, 0.9225416f, 0.5515743f, 0.5816393f, 0.2573183f, 0.5668649f, 0.7146675f, 0.5621836f },
    { 0.3529460f, 0.5837929f, 0.9844761f, 0.8802841f, 0.3155560f, 0.9180111f, 0.5376886f, 0.7065690f },
    { 0.7785881f, 0.9579082f, 0.7288694f, 0.9262132f, 0.2643134f, 0.6947700f, 0.7660060f, 0.2658502f },
    { 0.2070539f, 0.3099689f, 0.3332963f, 0.7021092f, 0.3732069f, 0.9763069f, 0.8892372f, 0.8728319f },
};

constexpr float diffuserSigns[4][8] = {
    { 1, -1, 1, -1, 1, -1, 1, -1 },
    { -1, 1, -1, -1, 1, -1, -1, -1 },
    { -1, -1, -1, -1, 1, -1, 1, -1 },
    { 1, -1, -1, -1, 1, -1, -1, 1 },
};

constexpr int diffuserDestinations[4][8] = {
    { 3, 4, 5, 1, 7, 6, 0, 2 },
    { 5, 4, 6, 7, 1, 0, 2, 3 },
    { 0, 4, 2, 6, 1, 3, 5, 7 },
    { 7, 3, 5, 2, 4, 6, 0, 1 },
};

constexpr float invSqrt8 = 0.35355339f;
constexpr float twoPi = 6.28318530717958647692f;

// One-pole coefficient. The corner stays below 0.49 of the rate: the tone low-pass may ask for up to 18 kHz,
// which lies above the Nyquist frequency at 22.05 kHz. At 44.1 kHz and above no corner reaches the limit.
float onePoleCoef (float hz, double sr) noexcept
{
    const float f = std::min (hz, 0.49f * (float) sr);
    return 1.0f - std::exp (-twoPi * f / (float) sr);
}

// The 8-point Sylvester Hadamard transform in natural order, scaled by 1/sqrt(8).
inline void hadamard8 (float* v) noexcept
{
    for (int len = 1; len < 8; len <<= 1)
        for (int i = 0; i < 8; i += len << 1)
            for (int j = i; j < i + len; ++j)
            {
                const float a = v[j], b = v[j + len];
                v[j] = a + b;
                v[j + len] = a - b;
            }
    for (int k = 0; k < 8; ++k)
        v[k] *= invSqrt8;
}

int nextPowerOfTwo (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

float lerp (float lo, float hi, float t) noexcept { return lo + t * (hi - lo); }
} // namespace

void SpaceVerb::Line::allocate (int minLength)
{
    const int length = nextPowerOfTwo (std::max (minLength, 1));
    buffer.assign ((size_t) length, 0.0f);
    mask = length - 1;
    writePos = 0;
}

void SpaceVerb::Line::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    writePos = 0;
}

SpaceVerb::LineConstants SpaceVerb::drawLineConstants() noexcept
{
    LineConstants c;
    koband::Random48 random (0xA1A29A16439ULL);
    auto draw = [&random] { return random.next (0.99999988f); };
    for (int k = 0; k < numLines; ++k)
    {
        const float u1 = draw(), u2 = draw(), u3 = draw();
        c.lengthScale[(size_t) k] = 0.92f + 0.16f * u1;
        c.lfoRateHz[(size_t) k] = 0.13f + 0.11f * (float) k + 0.07f * u2;
        c.lfoPhase[(size_t) k] = twoPi * u3;
    }
    return c;
}

void SpaceVerb::prepare (double rate, int, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const double sr = sampleRate;

    for (auto& line : preDelay)
        line.allocate ((int) std::ceil (1.04 * sr) + 12);
    for (int s = 0; s < numDiffuserStages; ++s)
    {
        auto& stage = diffuser[s];
        for (int k = 0; k < diffuserWidth; ++k)
        {
            stage.lines[k].allocate ((int) std::ceil (0.06 * sr) + 12);
            stage.offset[k] = diffuserOffsets[s][k];
            stage.sign[k] = diffuserSigns[s][k];
            stage.destination[k] = diffuserDestinations[s][k];
            stage.delay[k] = 1;
        }
    }
    for (auto& line : lines)
        line.allocate ((int) std::ceil (0.26 * sr) + (int) std::ceil (0.016 * sr) + 20);

    const auto constants = drawLineConstants();
    for (int k = 0; k < numLines; ++k)
    {
        lengthScale[k] = constants.lengthScale[(size_t) k];
        lfoRateHz[k] = constants.lfoRateHz[(size_t) k];
        lfoPhase[k] = constants.lfoPhase[(size_t) k];
    }

    mixGlide.reset (sr, 0.03);
    mixGlide.setCurrentAndTargetValue (0.0f);
    lowCutCoef = 1.0f - std::exp (-1.0f / (0.02f * (float) sr));
    settingsValid = false;
    reset();
}

void SpaceVerb::reset()
{
    for (auto& line : preDelay)
        line.clear();
    for (auto& stage : diffuser)
        for (auto& line : stage.lines)
            line.clear();
    for (auto& line : lines)
        line.clear();
    std::fill (std::begin (dampState), std::end (dampState), 0.0f);
    highPassState[0] = highPassState[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
    lowCutState[0][0] = lowCutState[0][1] = lowCutState[1][0] = lowCutState[1][1] = 0.0f;
    mixGlide.snap();
    lowCutNowHz = 0.0f;
}

size_t SpaceVerb::memoryBytes() const noexcept
{
    size_t bytes = 0;
    auto add = [&bytes] (const Line& l) { bytes += l.buffer.capacity() * sizeof (float); };
    for (auto& line : preDelay)
        add (line);
    for (auto& stage : diffuser)
        for (auto& line : stage.lines)
            add (line);
    for (auto& line : lines)
        add (line);
    return bytes;
}

void SpaceVerb::updateSettings (int type, float size, float t60, float damp, double preDelayMs)
{
    const auto& t = spaceTypes[type];
    const float sr = (float) sampleRate;
    const float d = 2.0f * (damp - 0.5f);

    const float highRatio = juce::jlimit (0.15f, 1.0f, t.highRatioBase * std::exp2 (-1.3f * d));
    const float t60High = std::max (0.05f, highRatio * t60);

    const float crossover = juce::jlimit (1200.0f, 9000.0f, t.dampBaseHz * std::exp2 (-d));
    dampCoef = onePoleCoef (crossover, sampleRate);
    const float toneHz = juce::jlimit (3000.0f, 18000.0f, t.toneBaseHz * std::exp2 (-1.5f * d));
    lowPassCoef = onePoleCoef (toneHz, sampleRate);
    highPassCoef = onePoleCoef (t.outputHighPassHz, sampleRate);

    modDepth = t.modDepthMs * 0.001f * sr;
    earlyLevel = t.earlyLevel;
    outputGain = t.outputGain;

    preDelaySamples = std::max (0, (int) (((float) preDelayMs + t.extraPreDelayMs) * 0.001f * sr));

    const float diffuserBase = lerp (t.diffuserLoMs, t.diffuserHiMs, size) * 0.001f * sr;
    for (int s = 0; s < numDiffuserStages; ++s)
    {
        auto& stage = diffuser[s];
        const float span = diffuserBase / (float) (2 << s);
        for (int k = 0; k < diffuserWidth; ++k)
            stage.delay[k] = std::max (1, (int) (((float) k + stage.offset[k]) * span / 8.0f));
    }

    const float lineBase = lerp (t.lineLoMs, t.lineHiMs, size) * 0.001f * sr;
    for (int k = 0; k < numLines; ++k)
    {
        lengthTarget[k] = std::exp2 ((float) k / 16.0f) * lineBase * lengthScale[k];
        if (! settingsValid)
            lengthNow[k] = lengthTarget[k];
        gain[k] = std::pow (10.0f, -3.0f * lengthTarget[k] / (sr * t60));
        gainHigh[k] = std::pow (10.0f, -3.0f * lengthTarget[k] / (sr * t60High));
    }
}

void SpaceVerb::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    const double beats = preDelayBeats[juce::jlimit (0, 9, params.spacePreDelay)];
    const double bpm = params.bpm >= 20.0 ? params.bpm : 20.0; // also catches a NaN tempo
    const double preDelayMs = juce::jlimit (0.0, 1000.0, beats * 60000.0 / bpm);

    const int type = params.spaceType == 0 ? 0 : params.spaceType == 1 ? 1 : 2;
    const float size = juce::jlimit (0.0f, 1.0f, params.spaceSize);
    const float decay = juce::jlimit (0.0f, 1.0f, params.spaceDecay);
    const float damp = juce::jlimit (0.0f, 1.0f, params.spaceDamp);
    const float mixTarget = juce::jlimit (0.0f, 1.0f, params.spaceMix);
    const float t60 = spaceTypes[type].decayLo + decay * (spaceTypes[type].decayHi - spaceTypes[type].decayLo);

    if (! settingsValid || type != cachedType || size != cachedSize || t60 != cachedT60 || damp != cachedDamp
        || preDelayMs != cachedPreDelayMs)
    {
        cachedType = type;
        cachedSize = size;
        cachedT60 = t60;
        cachedDamp = damp;
        cachedPreDelayMs = preDelayMs;
        updateSettings (type, size, t60, damp, preDelayMs);
        settingsValid = true;
    }

    mixGlide.setTargetValue (mixTarget);

    const float lowCutTarget = params.spaceLowCutHz > 0.0f ? juce::jlimit (20.0f, 500.0f, params.spaceLowCutHz) : 0.0f;
    const bool lowCutInPath = lowCutTarget > 0.0f || lowCutNowHz > 0.5f;

    if (numSamples <= 0 || numChannels <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;

    const float sr = (float) sampleRate;
    const float phaseScale = twoPi / sr;
    const float lowCutMaxHz = 0.49f * sr;

    for (int n = 0; n < numSamples; ++n)
    {
        const float xL = left[n];
        const float xR = right != nullptr ? right[n] : xL;

        preDelay[0].write (xL);
        preDelay[1].write (xR);
        float p[2] = { preDelay[0].at (preDelaySamples), preDelay[1].at (preDelaySamples) };

        if (lowCutInPath)
        {
            lowCutNowHz += (lowCutTarget - lowCutNowHz) * lowCutCoef;
            if (lowCutNowHz <= 0.5f)
                lowCutState[0][0] = lowCutState[0][1] = lowCutState[1][0] = lowCutState[1][1] = 0.0f;
            else
            {
                const float g = std::tan (juce::MathConstants<float>::pi * std::min (lowCutNowHz, lowCutMaxHz) / sr);
                const float k = g / (1.0f + g);
                for (int ch = 0; ch < 2; ++ch)
                {
                    float h = p[ch];
                    for (int stage = 0; stage < 2; ++stage)
                    {
                        float& s = lowCutState[ch][stage];
                        const float v = (h - s) * k;
                        const float lp = s + v;
                        s = lp + v;
                        h = h - lp;
                    }
                    p[ch] = h;
                }
            }
        }

        float v[8] = { p[0], p[1], p[0], p[1], p[0], p[1], p[0], p[1] };
        for (auto& stage : diffuser)
        {
            float t[8];
            for (int k = 0; k < diffuserWidth; ++k)
            {
                stage.lines[k].write (v[k]);
                t[stage.destination[k]] = stage.sign[k] * stage.lines[k].at (stage.delay[k]);
            }
            hadamard8 (t);
            std::copy (t, t + 8, v);
        }

        float out[numLines];
        float sum = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            lfoPhase[k] += lfoRateHz[k] * phaseScale;
            if (lfoPhase[k] > twoPi)
                lfoPhase[k] -= twoPi;
            lengthNow[k] += (lengthTarget[k] - lengthNow[k]) * 0.0004f;

            const float y = lines[k].cubic (lengthNow[k] + modDepth * std::sin (lfoPhase[k]));
            dampState[k] += (y - dampState[k]) * dampCoef;
            out[k] = gainHigh[k] * y + (gain[k] - gainHigh[k]) * dampState[k];
            sum += out[k];
        }

        const float reflect = 0.125f * sum;
        for (int k = 0; k < numLines; ++k)
            lines[k].write (out[k] - reflect + (k < 8 ? v[k] : -v[k - 8]));

        const float earlyL = invSqrt8 * (v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7]);
        const float earlyR = invSqrt8 * (v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7]);

        float lateL = 0.0f, lateR = 0.0f;
        for (int k = 0; k < numLines; ++k)
        {
            lateL += lineSignL[k] * out[k];
            lateR += lineSignR[k] * out[k];
        }

        const float wet[2] = { earlyLevel * earlyL + 0.25f * lateL, earlyLevel * earlyR + 0.25f * lateR };
        float wetOut[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            highPassState[ch] += (wet[ch] - highPassState[ch]) * highPassCoef;
            const float w = wet[ch] - highPassState[ch];
            lowPassState[ch] += (w - lowPassState[ch]) * lowPassCoef;
            wetOut[ch] = lowPassState[ch];
        }

        const float m = mixGlide.getNextValue();
        // A dry mix leaves the input untouched.
        if (m != 0.0f)
        {
            left[n] = xL * (1.0f - m) + outputGain * m * wetOut[0];
            if (right != nullptr)
                right[n] = xR * (1.0f - m) + outputGain * m * wetOut[1];
        }
    }
}
} // namespace orlam::fx
