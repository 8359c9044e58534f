#include "fx/SpaceVerb.h"
#include "dsp/CubicRing.h"
#include "dsp/FastMath.h"
#include "dsp/Random48.h"

#include <cmath>
#include <cstdint>

namespace orlam::fx
{
const double preDelayBeats[10] = { 0.0, 0.03125, 0.0416667, 0.0625, 0.0833333, 0.125, 0.1666667, 0.25, 0.3333333, 0.5 };

const float SpaceVerb::lineSignL[SpaceVerb::numLines] = { 1, 1, -1, 1, 1, -1, 1, -1, 1, 1, -1, -1, 1, -1, -1, 1 };
const float SpaceVerb::lineSignR[SpaceVerb::numLines] = { 1, -1, 1, 1, -1, -1, 1, 1, -1, 1, 1, -1, -1, -1, 1, 1 };

double spacePreDelayMs (const MiniStripParams& params) noexcept
{
    const double beats = preDelayBeats[juce::jlimit (0, 9, params.spacePreDelay)];
    const double bpm = params.bpm >= 20.0 ? params.bpm : 20.0; // also catches a NaN tempo
    return juce::jlimit (0.0, 1000.0, beats * 60000.0 / bpm);
}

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

// One level of the Hadamard transform over eight lanes of samples: x[j], x[j + span] := sum, difference.
template <int span>
inline void butterflies (koband::dsp::Float4* x) noexcept
{
    for (int i = 0; i < 8; i += 2 * span)
        for (int j = i; j < i + span; ++j)
        {
            const koband::dsp::Float4 a = x[j], b = x[j + span];
            x[j] = a + b;
            x[j + span] = a - b;
        }
}

// How far ahead of the feedback lines' reads and writes their memory is fetched, in samples.
constexpr int prefetchAhead = 64;

// Line k of the feedback network keeps its samples skewed by this many places (k cache lines).
constexpr int lineSkew = 16;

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
    const int diffuserLength = nextPowerOfTwo ((int) std::ceil (0.06 * sr) + 12);
    for (int s = 0; s < numDiffuserStages; ++s)
    {
        auto& stage = diffuser[s];
        stage.lines.assign ((size_t) diffuserLength * diffuserWidth, 0.0f);
        stage.mask = diffuserLength - 1;
        stage.writePos = 0;
        for (int k = 0; k < diffuserWidth; ++k)
        {
            stage.offset[k] = diffuserOffsets[s][k];
            stage.sign[k] = diffuserSigns[s][k];
            stage.destination[k] = diffuserDestinations[s][k];
            stage.delay[k] = 1;
        }
    }
    chunkLimit = 1;
    const int lineLength = nextPowerOfTwo ((int) std::ceil (0.26 * sr) + (int) std::ceil (0.016 * sr) + 20);
    lineMask = lineLength - 1;
    lineMemory.assign ((size_t) lineStride() * numLines, 0.0f);
    lineWritePos = 0;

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
    {
        std::fill (stage.lines.begin(), stage.lines.end(), 0.0f);
        stage.writePos = 0;
    }
    std::fill (lineMemory.begin(), lineMemory.end(), 0.0f);
    lineWritePos = 0;
    std::fill (std::begin (dampState), std::end (dampState), 0.0f);
    highPassState[0] = highPassState[1] = 0.0f;
    lowPassState[0] = lowPassState[1] = 0.0f;
    lowCutState[0][0] = lowCutState[0][1] = lowCutState[1][0] = lowCutState[1][1] = 0.0f;
    mixGlide.snap();
    lowCutNowHz = 0.0f;
    lowCutKeyHz = -1.0f;
    untilAnchor = 0;
}

void SpaceVerb::settle (const MiniStripParams& params)
{
    const auto constants = drawLineConstants();
    for (int k = 0; k < numLines; ++k)
        lfoPhase[k] = constants.lfoPhase[(size_t) k];
    untilAnchor = 0;
    settingsValid = false; // the next block sets the line lengths without a glide
    mixGlide.setCurrentAndTargetValue (juce::jlimit (0.0f, 1.0f, params.spaceMix));
}

size_t SpaceVerb::memoryBytes() const noexcept
{
    size_t bytes = 0;
    auto add = [&bytes] (const Line& l) { bytes += l.buffer.capacity() * sizeof (float); };
    for (auto& line : preDelay)
        add (line);
    for (auto& stage : diffuser)
        bytes += stage.lines.capacity() * sizeof (float);
    bytes += lineMemory.capacity() * sizeof (float);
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
    chunkLimit = chunkLength;
    for (auto& stage : diffuser)
        for (int k = 0; k < diffuserWidth; ++k)
            chunkLimit = std::min (chunkLimit, stage.mask + 1 - stage.delay[k]);
    chunkLimit = std::max (chunkLimit, 1);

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

    const double preDelayMs = spacePreDelayMs (params);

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

    // The block runs in chunks (processChunk).
    for (int start = 0; start < numSamples;)
    {
        // A chunk is also shorter than the shortest reach of the feedback lines (the least length ahead,
        // less the modulation), so that none of its reads meets its own writes.
        float shortest = lengthNow[0];
        for (int k = 0; k < numLines; ++k)
            shortest = std::min (shortest, std::min (lengthNow[k], lengthTarget[k]));
        const int reach = std::max (1, (int) (shortest - modDepth) - 4);
        const int n = std::min (std::min (chunkLimit, reach), numSamples - start);
        processChunk (left + start, right != nullptr ? right + start : nullptr, n, lowCutTarget, lowCutInPath);
        start += n;
    }
}

void SpaceVerb::startStretch() noexcept
{
    // The sine and cosine of each line's present phase, and whether the line wraps within the stretch.
    const float phaseScale = twoPi / (float) sampleRate;
    for (int g = 0; g < numLines / 4; ++g)
    {
        bool wraps = false;
        for (int k = 4 * g; k < 4 * g + 4; ++k)
            wraps = wraps || lfoPhase[k] + (float) (stretchLength + 1) * (lfoRateHz[k] * phaseScale) >= twoPi;
        directStretch[g] = wraps;
    }
    for (int k = 0; k < numLines; k += 2)
    {
        using koband::dsp::Double2;
        Double2 sine, cosine;
        koband::dsp::fastSinCosOfPhase (Double2 ((double) lfoPhase[k], (double) lfoPhase[k + 1]), sine, cosine);
        // The sine as its nearest float and the rest.
        const Double2 high = koband::dsp::roundedToFloat (sine);
        alignas (16) double sd[2], cd[2], hd[2], rest[2];
        sine.store (sd);
        cosine.store (cd);
        high.store (hd);
        (sine - high).store (rest);
        for (int j = 0; j < 2; ++j)
        {
            anchorPhase[k + j] = lfoPhase[k + j];
            sineSeries[0][k + j] = (float) hd[j];
            sineSeries[1][k + j] = (float) rest[j];
            sineSeries[2][k + j] = (float) cd[j];
            sineSeries[3][k + j] = (float) (-0.5 * sd[j]);
            sineSeries[4][k + j] = (float) (cd[j] * (-1.0 / 6.0));
            sineSeries[5][k + j] = (float) (sd[j] * (1.0 / 24.0));
        }
    }
    untilAnchor = stretchLength;
}

// The scratch of one chunk, handed from pass to pass: about 18 KB on the stack of processChunk. The lanes of
// rows, early and diffused past the chunk's end, up to the next multiple of four, are 0 through every pass.
struct SpaceVerb::Chunk
{
    int length;
    alignas (16) float input[2][chunkLength];                  // the reverb input, after pre-delay and low cut
    alignas (16) float rows[diffuserWidth][chunkLength];       // the diffuser's eight lanes, each sample by sample
    alignas (16) float early[2][chunkLength];                  // the early part of each channel
    alignas (16) float diffused[chunkLength * diffuserWidth];  // the diffused vector of each sample
    alignas (16) int32_t firsts[chunkLength][numLines];        // where each line's four-point read starts
    alignas (16) float fractions[chunkLength][numLines];       // and its fraction
    alignas (16) float written[chunkLength][numLines];         // what each line takes back
    alignas (16) float late[chunkLength * 2];                  // the late part, left and right side by side
};

// The chunk runs in passes, each over all its samples: the reverb input, the diffuser (one stage at a time),
// the early part, the network's read positions, the network, its line writes, then the output. The passes only
// reorder work that does not depend on each other: every sample gets the values of a single pass over the
// samples, to floating-point rounding (the network's sums are formed four lines at a time and its sines come
// from dsp/FastMath.h).
void SpaceVerb::processChunk (float* left, float* right, int numSamples, float lowCutTarget, bool lowCutInPath) noexcept
{
    Chunk chunk;
    chunk.length = numSamples;
    takeInput (chunk, left, right, lowCutTarget, lowCutInPath);
    diffuse (chunk);
    splitDiffused (chunk);
    findReadPositions (chunk);
    runNetwork (chunk);
    writeLines (chunk);
    mixOutput (chunk, left, right);
}

// Pre-delay and low cut, sample by sample: they depend on nothing else in the chunk.
KOBAND_DSP_INLINE void SpaceVerb::takeInput (Chunk& chunk, const float* left, const float* right, float lowCutTarget,
                                             bool lowCutInPath) noexcept
{
    const float sr = (float) sampleRate;
    const float lowCutMaxHz = 0.49f * sr;
    for (int n = 0; n < chunk.length; ++n)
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
                // The coefficient follows the smoothed frequency; once that comes to rest, so does it.
                if (lowCutNowHz != lowCutKeyHz)
                {
                    lowCutK = koband::dsp::fastTanOverOnePlusTan (juce::MathConstants<float>::pi * std::min (lowCutNowHz, lowCutMaxHz) / sr);
                    lowCutKeyHz = lowCutNowHz;
                }
                const float k = lowCutK;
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

        chunk.input[0][n] = p[0];
        chunk.input[1][n] = p[1];
    }
}

// The diffuser, one stage at a time over the chunk with each line's samples side by side: write the stage's
// vector into its eight lines, read each line at its delay into the slot its shuffle sends it to, with its
// sign, and mix across the slots. A stage's lines hold the chunk beyond every delay (chunkLimit keeps chunks
// that short), so the whole chunk is written before it is read and each sample sees what it would see sample
// by sample.
KOBAND_DSP_INLINE void SpaceVerb::diffuse (Chunk& chunk) noexcept
{
    using koband::dsp::Float4;
    const int numSamples = chunk.length;
    auto& rows = chunk.rows;
    const int padded = (numSamples + 3) & ~3;
    for (int k = 0; k < diffuserWidth; ++k)
    {
        std::copy (chunk.input[k & 1], chunk.input[k & 1] + numSamples, rows[k]);
        std::fill (rows[k] + numSamples, rows[k] + padded, 0.0f);
    }
    for (auto& stage : diffuser)
    {
        const int length = stage.mask + 1;
        for (int k = 0; k < diffuserWidth; ++k)
        {
            float* line = stage.lines.data() + (size_t) k * (size_t) length;
            const int first = std::min (numSamples, length - stage.writePos);
            std::copy (rows[k], rows[k] + first, line + stage.writePos);
            std::copy (rows[k] + first, rows[k] + numSamples, line);
        }
        for (int k = 0; k < diffuserWidth; ++k)
        {
            const float* line = stage.lines.data() + (size_t) k * (size_t) length;
            float* to = rows[stage.destination[k]];
            const int from = (stage.writePos - stage.delay[k]) & stage.mask;
            const int first = std::min (numSamples, length - from);
            const float sign = stage.sign[k];
            for (int n = 0; n < first; ++n)
                to[n] = sign * line[from + n];
            for (int n = first; n < numSamples; ++n)
                to[n] = sign * line[n - first];
        }
        stage.writePos = (stage.writePos + numSamples) & stage.mask;

        // The 8-point Hadamard mix, scaled by 1/sqrt(8): butterflies over neighbours, pairs and halves.
        for (int n = 0; n < numSamples; n += 4)
        {
            Float4 x[diffuserWidth];
            for (int k = 0; k < diffuserWidth; ++k)
                x[k] = Float4::load (rows[k] + n);
            butterflies<1> (x);
            butterflies<2> (x);
            butterflies<4> (x);
            for (int k = 0; k < diffuserWidth; ++k)
                (x[k] * Float4 (invSqrt8)).store (rows[k] + n);
        }
    }
}

// The early part from the diffused lanes, and the lanes turned into the diffused vector of each sample for the
// network, four samples at a time.
KOBAND_DSP_INLINE void SpaceVerb::splitDiffused (Chunk& chunk) const noexcept
{
    using koband::dsp::Float4;
    for (int n = 0; n < chunk.length; n += 4)
    {
        Float4 d[diffuserWidth];
        for (int k = 0; k < diffuserWidth; ++k)
            d[k] = Float4::load (chunk.rows[k] + n);
        (Float4 (invSqrt8) * (d[0] + d[1] + d[2] + d[3] + d[4] + d[5] + d[6] + d[7])).store (chunk.early[0] + n);
        (Float4 (invSqrt8) * (d[0] - d[1] + d[2] - d[3] + d[4] - d[5] + d[6] - d[7])).store (chunk.early[1] + n);
        koband::dsp::transpose (d[0], d[1], d[2], d[3]);
        koband::dsp::transpose (d[4], d[5], d[6], d[7]);
        for (int i = 0; i < 4; ++i)
        {
            d[i].store (chunk.diffused + (n + i) * diffuserWidth);
            d[4 + i].store (chunk.diffused + (n + i) * diffuserWidth + 4);
        }
    }
}

// The network's read positions for the whole chunk, four lines to a group: they follow the modulation and the
// gliding lengths alone, never the signal, so they come first, in a short loop of their own.
//
// The modulation moves the phases by at most a few thousandths of a turn in 32 samples, so each line's sine
// comes from the sine and cosine at the phase where the current stretch of 32 samples began (in double
// precision) by their series in the phase moved since, to d^4 (the next term lies below a hundredth of a unit
// in the last place). The sine at the stretch's start is carried as a float and its remainder, so the sum
// rounds once, to the float nearest the sine nearly always. The stretches run on from sample to sample whatever
// the block and chunk sizes, so the sines do not depend on them. A group of lines that wraps within a stretch
// takes each sine on its own.
KOBAND_DSP_INLINE void SpaceVerb::findReadPositions (Chunk& chunk) noexcept
{
    using koband::dsp::Float4;
    using koband::dsp::Int4;
    constexpr int groups = numLines / 4;

    const float phaseScale = twoPi / (float) sampleRate;
    Float4 phaseStep[groups], target[groups], phases[groups], lengths[groups];
    bool lengthsSettled = true;
    for (int g = 0; g < groups; ++g)
    {
        // Block constants, each the value the per-sample form computes.
        phaseStep[g] = Float4::load (lfoRateHz + 4 * g) * Float4 (phaseScale);
        target[g] = Float4::load (lengthTarget + 4 * g);
        phases[g] = Float4::load (lfoPhase + 4 * g);
        lengths[g] = Float4::load (lengthNow + 4 * g);
        // A length whose next glide step rounds away has come to rest for good (until its target moves).
        alignas (16) float moved[4];
        (lengths[g] + (target[g] - lengths[g]) * Float4 (0.0004f)).store (moved);
        for (int k = 0; k < 4; ++k)
            lengthsSettled = lengthsSettled && moved[k] == lengthNow[4 * g + k];
    }
    const Float4 depth (modDepth), turn (twoPi), glide (0.0004f);

    // Line k keeps its samples skewed by k cache lines.
    Int4 skew[groups];
    for (int g = 0; g < groups; ++g)
    {
        const int k = 4 * g;
        skew[g] = Int4 (k * lineSkew, (k + 1) * lineSkew, (k + 2) * lineSkew, (k + 3) * lineSkew);
    }
    const Int4 maskLanes (lineMask);
    const int w0 = lineWritePos;

    Float4 anchor[groups], series[groups][6];
    for (int g = 0; g < groups; ++g)
    {
        anchor[g] = Float4::load (anchorPhase + 4 * g);
        for (int t = 0; t < 6; ++t)
            series[g][t] = Float4::load (sineSeries[t] + 4 * g);
    }
    for (int n = 0; n < chunk.length; ++n)
    {
        if (untilAnchor == 0)
        {
            for (int g = 0; g < groups; ++g)
                phases[g].store (lfoPhase + 4 * g);
            startStretch();
            for (int g = 0; g < groups; ++g)
            {
                anchor[g] = Float4::load (anchorPhase + 4 * g);
                for (int t = 0; t < 6; ++t)
                    series[g][t] = Float4::load (sineSeries[t] + 4 * g);
            }
        }
        --untilAnchor;

        const Int4 readFrom (w0 + n - 3);
        for (int g = 0; g < groups; ++g)
        {
            Float4 phase = phases[g] + phaseStep[g];
            phase = phase - (turn & (phase > turn));
            phases[g] = phase;
            if (! lengthsSettled)
                lengths[g] += (target[g] - lengths[g]) * glide;

            Float4 sine;
            if (directStretch[g])
                sine = koband::dsp::fastSinOfPhase (phase);
            else
            {
                const Float4 d = phase - anchor[g];
                const auto& c = series[g];
                sine = c[0] + (c[1] + d * (c[2] + d * (c[3] + d * (c[4] + d * c[5]))));
            }
            const Float4 position = lengths[g] + depth * sine;
            const auto whole = koband::dsp::truncate (position);
            (position - koband::dsp::toFloat (whole)).store (chunk.fractions[n] + 4 * g);
            // Each line is followed by a copy of its first three samples, so four samples from any start lie
            // side by side.
            (((readFrom - whole) + skew[g]) & maskLanes).store (chunk.firsts[n] + 4 * g);
        }
    }

    for (int g = 0; g < groups; ++g)
    {
        phases[g].store (lfoPhase + 4 * g);
        lengths[g].store (lengthNow + 4 * g);
    }
}

// The network sample by sample, four lines to a group: each line's four-point cubic read before the sample's
// write, its two-band decay, then the reflection (each line takes back its output less an eighth of the sum,
// plus the diffused input) and the late part. Every line reaches back further than the chunk is long (process
// keeps each chunk shorter than the shortest reach), so no read sees the chunk's own writes: they wait in the
// chunk for writeLines.
KOBAND_DSP_INLINE void SpaceVerb::runNetwork (Chunk& chunk) noexcept
{
    using koband::dsp::Float4;
    constexpr int groups = numLines / 4;

    Float4 lowGainPart[groups], highGain[groups], damped[groups];
    for (int g = 0; g < groups; ++g)
    {
        highGain[g] = Float4::load (gainHigh + 4 * g);
        lowGainPart[g] = Float4::load (gain + 4 * g) - highGain[g];
        damped[g] = Float4::load (dampState + 4 * g);
    }
    const Float4 dampLanes (dampCoef);
    const Float4 signL[groups] = { Float4::load (lineSignL), Float4::load (lineSignL + 4), Float4::load (lineSignL + 8),
                                   Float4::load (lineSignL + 12) };
    const Float4 signR[groups] = { Float4::load (lineSignR), Float4::load (lineSignR + 4), Float4::load (lineSignR + 8),
                                   Float4::load (lineSignR + 12) };
    const float* const memory = lineMemory.data();
    const int stride = lineStride();
    const int w0 = lineWritePos;

    for (int n = 0; n < chunk.length; ++n)
    {
        const int* first = chunk.firsts[n];

        // Every sixteen samples (a cache line of each line), fetch the memory that the reads reach a few cache
        // lines on.
        if (((w0 + n) & 15) == 0)
            for (int k = 0; k < numLines; ++k)
                koband::dsp::prefetch (memory + (size_t) k * (size_t) stride + ((first[k] + prefetchAhead) & lineMask));

        // Four-point cubic reads: ages i + 2, i + 1, i and i - 1, oldest first.
        Float4 out[groups];
        for (int g = 0; g < groups; ++g)
        {
            Float4 rows[4];
            for (int r = 0; r < 4; ++r)
                rows[r] = Float4::load (memory + (size_t) (4 * g + r) * (size_t) stride + first[4 * g + r]);
            koband::dsp::transpose (rows[0], rows[1], rows[2], rows[3]);
            const Float4 y = tovra::fx::cubicHermite (rows[3], rows[2], rows[1], rows[0], Float4::load (chunk.fractions[n] + 4 * g));

            damped[g] += (y - damped[g]) * dampLanes;
            out[g] = highGain[g] * y + lowGainPart[g] * damped[g];
        }

        const float* v = chunk.diffused + n * diffuserWidth;
        const Float4 reflect (0.125f * koband::dsp::sum ((out[0] + out[1]) + (out[2] + out[3])));
        const Float4 lo = Float4::load (v), hi = Float4::load (v + 4);
        const Float4 feed[groups] = { lo, hi, Float4 (0.0f) - lo, Float4 (0.0f) - hi };
        for (int g = 0; g < groups; ++g)
            (out[g] - reflect + feed[g]).store (chunk.written[n] + 4 * g);

        chunk.late[2 * n] = koband::dsp::sum ((signL[0] * out[0] + signL[1] * out[1]) + (signL[2] * out[2] + signL[3] * out[3]));
        chunk.late[2 * n + 1] = koband::dsp::sum ((signR[0] * out[0] + signR[1] * out[1]) + (signR[2] * out[2] + signR[3] * out[3]));
    }

    for (int g = 0; g < groups; ++g)
        damped[g].store (dampState + 4 * g);
}

// The chunk's writes, line by line, at the lines' one write position: four samples of four lines turned from
// rows into runs. Each line is then followed by a copy of its first three samples, which the reads rely on.
KOBAND_DSP_INLINE void SpaceVerb::writeLines (const Chunk& chunk) noexcept
{
    using koband::dsp::Float4;
    const int numSamples = chunk.length;
    float* const memory = lineMemory.data();
    const int stride = lineStride();
    const int w0 = lineWritePos;
    for (int k = 0; k < numLines; ++k)
    {
        float* line = memory + (size_t) k * (size_t) stride;
        const int at = (w0 + k * lineSkew) & lineMask;
        int n = 0;
        if (at + numSamples <= lineMask + 1)
        {
            for (; n + 4 <= numSamples; n += 4)
                Float4 (chunk.written[n][k], chunk.written[n + 1][k], chunk.written[n + 2][k], chunk.written[n + 3][k]).store (line + at + n);
        }
        for (; n < numSamples; ++n)
            line[(at + n) & lineMask] = chunk.written[n][k];
        line[lineMask + 1] = line[0];
        line[lineMask + 2] = line[1];
        line[lineMask + 3] = line[2];
    }
    lineWritePos = (w0 + numSamples) & lineMask;
}

// The wet signal (early and late parts) through the output high-pass and tone low-pass, mixed with the dry
// input by the gliding mix; a dry mix leaves the input untouched.
KOBAND_DSP_INLINE void SpaceVerb::mixOutput (const Chunk& chunk, float* left, float* right) noexcept
{
    for (int n = 0; n < chunk.length; ++n)
    {
        const float earlyL = chunk.early[0][n], earlyR = chunk.early[1][n];
        const float wet[2] = { earlyLevel * earlyL + 0.25f * chunk.late[2 * n], earlyLevel * earlyR + 0.25f * chunk.late[2 * n + 1] };
        float wetOut[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            highPassState[ch] += (wet[ch] - highPassState[ch]) * highPassCoef;
            const float w = wet[ch] - highPassState[ch];
            lowPassState[ch] += (w - lowPassState[ch]) * lowPassCoef;
            wetOut[ch] = lowPassState[ch];
        }

        const float m = mixGlide.getNextValue();
        if (m != 0.0f)
        {
            const float xL = left[n];
            left[n] = xL * (1.0f - m) + outputGain * m * wetOut[0];
            if (right != nullptr)
                right[n] = right[n] * (1.0f - m) + outputGain * m * wetOut[1];
        }
    }
}
} // namespace orlam::fx
