#include "fx/SaturationDsp.h"
#include "dsp/FastMath.h"

namespace orlam::fx
{
namespace
{
struct HeatDynamics
{
    float attack, release, depth, ratio, thresholdDb;
};

// Level detector timing, drive depth and compression per mode.
constexpr HeatDynamics heatDynamics[heat::numModes] = {
    { 0.015f, 0.22f, 0.40f, 1.8f, -24.0f }, // Tape
    { 0.008f, 0.13f, 0.40f, 1.0f, -24.0f }, // Tube
    { 0.003f, 0.06f, 0.45f, 1.0f, -24.0f }, // Drive
    { 0.001f, 0.04f, 0.60f, 1.0f, -24.0f }, // Fuzz
    { 0.005f, 0.09f, 0.35f, 1.0f, -24.0f }, // Air
    { 0.02f,  0.26f, 0.30f, 1.0f, -24.0f }, // Console
    { 0.02f,  0.26f, 0.35f, 1.6f, -20.0f }, // Transformer
    { 0.01f,  0.15f, 0.35f, 1.0f, -24.0f }, // Soft
    { 0.001f, 0.03f, 0.45f, 1.0f, -24.0f }, // Hard
};

enum HighType { none = 0, peaking = 1, lowShelf = 2, highShelf = 3 };

struct HeatTone
{
    double lowHz, lowDb, lowQ;
    int highType;
    double highHz, highDb, highQ;
};

// Drive-dependent tone filters of the modes that have them (gains at full drive).
constexpr HeatTone heatTone[7] = {
    { 60.0,   2.2, 2.0,    highShelf, 9000.0,  -4.0, 0.7071 }, // Tape
    { 1000.0, 0.0, 0.7071, highShelf, 11000.0, -2.0, 0.7071 }, // Tube
    { 1000.0, 0.0, 0.7071, none,      1000.0,   0.0, 0.7071 }, // Drive
    { 120.0, -3.0, 0.7,    peaking,   1200.0,   2.0, 0.8 },    // Fuzz
    { 1000.0, 0.0, 0.7071, none,      1000.0,   0.0, 0.7071 }, // Air
    { 1000.0, 0.0, 0.7071, highShelf, 14000.0, -0.8, 0.7071 }, // Console
    { 80.0,   1.6, 1.0,    highShelf, 10000.0, -2.5, 0.7071 }, // Transformer
};

// One-pole smoothing coefficient. The corner is kept below 0.49 of the rate so that very low rates still get
// a meaningful low-pass; at 22.05 kHz and above every corner used here is far below that limit.
float onePoleCoef (float hz, double sr) noexcept
{
    const float f = std::min (hz, 0.49f * (float) sr);
    return 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * f / (float) sr);
}

struct Biquad
{
    double b0, b1, b2, a1, a2;
};

Biquad peakingDesign (double f, double sr, double gainDb, double q)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * f / sr;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w) / (2.0 * std::max (q, 0.1));
    const double cw = std::cos (w);
    const double a0 = 1.0 + alpha / A;
    return { (1.0 + alpha * A) / a0, (-2.0 * cw) / a0, (1.0 - alpha * A) / a0, (-2.0 * cw) / a0, (1.0 - alpha / A) / a0 };
}

Biquad shelfDesign (bool high, double f, double sr, double gainDb)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * f / sr;
    const double A = std::pow (10.0, gainDb / 40.0);
    const double alpha = std::sin (w) / 2.0 * std::sqrt (2.0);
    const double cw = std::cos (w);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    double b0, b1, b2, a0, a1, a2;
    if (! high)
    {
        b0 = A * ((A + 1.0) - (A - 1.0) * cw + beta);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
        b2 = A * ((A + 1.0) - (A - 1.0) * cw - beta);
        a0 = (A + 1.0) + (A - 1.0) * cw + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
        a2 = (A + 1.0) + (A - 1.0) * cw - beta;
    }
    else
    {
        b0 = A * ((A + 1.0) + (A - 1.0) * cw + beta);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
        b2 = A * ((A + 1.0) + (A - 1.0) * cw - beta);
        a0 = (A + 1.0) - (A - 1.0) * cw + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
        a2 = (A + 1.0) - (A - 1.0) * cw - beta;
    }
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}
} // namespace

void SaturationDsp::prepare (double rate, int, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;

    airSplitCoef = onePoleCoef (3500.0f, sampleRate);
    transformerSplitCoef = onePoleCoef (200.0f, sampleRate);
    driveSplitCoef = onePoleCoef (300.0f, sampleRate);
    driveBandUpperCoef = onePoleCoef (1500.0f, sampleRate);
    driveBandLowerCoef = onePoleCoef (350.0f, sampleRate);
    drivePostCoef = onePoleCoef (4000.0f, sampleRate);
    dcCoef = onePoleCoef (5.0f, sampleRate);
    dcFastCoef = onePoleCoef (120.0f, sampleRate);
    envSlowCoef = onePoleCoef (40.0f, sampleRate);
    compCoef = onePoleCoef (16.0f, sampleRate);
    compSplitCoef = onePoleCoef (5.0f, sampleRate);

    dcFastSamples = (int) (0.04 * sampleRate);
    dcFastLeft = dcFastSamples;

    drive.reset (sampleRate, 0.02);
    mix.reset (sampleRate, 0.02);
    reset();
}

void SaturationDsp::reset()
{
    modeChangeReset();
    lowTone.setIdentity();
    highTone.setIdentity();
    envFast = envSlow = heldLevel = 0.0f;
    compGain = 1.0f;
    compLow[0] = compLow[1] = 0.0f;
    drive.setCurrentAndTargetValue (0.0f);
    mix.setCurrentAndTargetValue (1.0f);
}

void SaturationDsp::modeChangeReset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        airLow[ch] = transformerLow[ch] = driveLow[ch] = 0.0f;
        driveBandUpper[ch] = driveBandLower[ch] = drivePost[ch] = 0.0f;
        prevInput[ch] = 0.0f;
        dcState[ch] = 0.0f;
    }
    lowTone.clear();
    highTone.clear();
    curveDrive = -1.0f;
    prevIntegralValid[0] = prevIntegralValid[1] = false;
    dcFastLeft = dcFastSamples;
    toneCountdown = 0;
    toneDriveRoot = -1.0f;
}

void SaturationDsp::designTone (float driveRoot) noexcept
{
    lowTone.setIdentity();
    highTone.setIdentity();
    if (activeMode < 0 || activeMode > heat::transformer)
        return;

    const auto& t = heatTone[activeMode];
    const double sr = sampleRate;
    const double rho = driveRoot;

    const double lowGain = t.lowDb * rho;
    if (std::abs (lowGain) >= 0.0001)
    {
        const auto c = peakingDesign (std::min (t.lowHz, 0.45 * sr), sr, lowGain, t.lowQ);
        lowTone.b0 = c.b0; lowTone.b1 = c.b1; lowTone.b2 = c.b2; lowTone.a1 = c.a1; lowTone.a2 = c.a2;
    }

    const double highGain = t.highDb * rho;
    if (t.highType != none && std::abs (highGain) >= 0.0001)
    {
        const double f = t.highHz < 10.0 ? 10.0 : std::min (t.highHz, 0.45 * sr);
        const auto c = t.highType == peaking ? peakingDesign (f, sr, highGain, t.highQ)
                                             : shelfDesign (t.highType == highShelf, f, sr, highGain);
        highTone.b0 = c.b0; highTone.b1 = c.b1; highTone.b2 = c.b2; highTone.a1 = c.a1; highTone.a2 = c.a2;
    }
}

// One piece of a block, worked in passes: the controls sample by sample (they follow the input level, not
// the shaped signal), the shaper inputs of each channel, the anti-aliased shaping of both channels as the two
// lanes of Double2, and last the routing after the curve, DC guard, tone, compression and mix. Each sample
// gets the values the sample-by-sample form gives it.
struct SaturationDsp::Piece
{
    // Block constants.
    float attackDecay, releaseDecay, depth, ratioTerm, threshold, kneeHeadroom;
    bool compress;

    int length = 0;
    bool toneCheck = false;
    // Controls per sample; the arrays run to a multiple of four for the lane passes.
    alignas (16) float drive[pieceLength + 3];
    alignas (16) float mix[pieceLength + 3];
    alignas (16) float envelope[pieceLength + 3];
    alignas (16) float normalised[pieceLength + 3];
    alignas (16) float gain[pieceLength + 3];
    float effective[pieceLength];
    float compGain[pieceLength];
    float dcCoef[pieceLength];
    // The curve of each sample, an index into curves, and whether it changed at that sample.
    heat::PreciseCurve curves[pieceLength + 1];
    uint8_t curveOf[pieceLength];
    bool curveChanged[pieceLength];

    // Per channel: the shaper input, the shaped value and (Drive) the low part that bypasses the curve.
    float shaperIn[2][pieceLength];
    float shaperOut[2][pieceLength];
    float low[2][pieceLength];
};

void SaturationDsp::controlPiece (Piece& piece, const float* const* data, int numChannels, int mode) noexcept
{
    const int n = piece.length;

    // The ramps and the level detector.
    for (int i = 0; i < n; ++i)
    {
        piece.drive[i] = drive.getNextValue();
        piece.mix[i] = mix.getNextValue();

        float level = std::abs (data[0][i]);
        if (numChannels >= 2)
            level = std::max (level, std::abs (data[1][i]));
        envFast = level + (envFast - level) * (level > envFast ? piece.attackDecay : piece.releaseDecay);
        envSlow += (envFast - envSlow) * envSlowCoef;
        piece.envelope[i] = envSlow;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i)
    {
        piece.envelope[i] = piece.envelope[n - 1];
        piece.drive[i] = piece.drive[n - 1];
    }

    // The tone filters follow the square root of the drive, checked at the piece's first sample.
    if (piece.toneCheck)
    {
        const float rho = piece.drive[0] > 0.0001f ? std::sqrt (piece.drive[0]) : 0.0f;
        if (std::abs (rho - toneDriveRoot) > 0.00001f)
        {
            designTone (rho);
            toneDriveRoot = rho;
        }
    }

    // Level in dB (20 log10 as 20 log10 (2) log2), the normalised level and the compression gain, four at a
    // time.
    using koband::dsp::Float4;
    for (int i = 0; i < n; i += 4)
    {
        const Float4 env = Float4::load (piece.envelope + i);
        const Float4 floorDb (-100.0f);
        const Float4 levelDb = koband::dsp::select (env > Float4 (0.0f),
                                                    koband::dsp::max (Float4 (6.0205999f) * koband::dsp::fastLog2 (env), floorDb), floorDb);
        koband::dsp::min (koband::dsp::max ((levelDb + Float4 (30.0f)) / Float4 (24.0f), Float4 (0.0f)), Float4 (1.0f))
            .store (piece.normalised + i);
        if (piece.compress)
        {
            const Float4 d = Float4::load (piece.drive + i);
            const Float4 g = (Float4 (piece.kneeHeadroom) - koband::dsp::max (levelDb - Float4 (piece.threshold), Float4 (0.0f)))
                           * Float4 (piece.ratioTerm) * d;
            const Float4 gain = koband::dsp::select (g <= Float4 (-100.0f), Float4 (0.0f), koband::dsp::fastExp2 (g * Float4 (0.16609640f))); // 10^(g / 20)
            koband::dsp::select (d > Float4 (0.0001f), gain, Float4 (1.0f)).store (piece.gain + i);
        }
    }

    // The held level, the effective drive and its curve, the compression gain and the DC guard's speed.
    int curveCount = 0;
    piece.curves[0] = curve;
    for (int i = 0; i < n; ++i)
    {
        const float d = piece.drive[i];
        if (std::abs (piece.normalised[i] - heldLevel) > 0.004f)
            heldLevel = piece.normalised[i];

        compGain += ((piece.compress ? piece.gain[i] : 1.0f) - compGain) * compCoef;
        piece.compGain[i] = compGain;

        const float e = std::max (0.0f, d * (1.0f - piece.depth * (1.0f - heldLevel)));
        piece.effective[i] = e;
        piece.curveChanged[i] = e != curveDrive;
        if (e != curveDrive)
        {
            curve = heat::precise (mode, heat::curveFor (mode, e));
            curveDrive = e;
            piece.curves[++curveCount] = curve;
        }
        piece.curveOf[i] = (uint8_t) curveCount;

        piece.dcCoef[i] = dcCoef;
        if (dcFastLeft > 0)
        {
            piece.dcCoef[i] = dcFastCoef;
            --dcFastLeft;
        }
    }
}

void SaturationDsp::shapePiece (Piece& piece, const float* const* data, int channels, int mode) noexcept
{
    const int n = piece.length;

    // The shaper input of each channel, with the routing filters in front of the curve.
    for (int ch = 0; ch < channels; ++ch)
    {
        const float* x = data[ch];
        float* u = piece.shaperIn[ch];
        switch (mode)
        {
            case heat::drive:
                for (int i = 0; i < n; ++i)
                {
                    driveLow[ch] += (x[i] - driveLow[ch]) * driveSplitCoef;
                    const float h = x[i] - driveLow[ch];
                    driveBandUpper[ch] += (h - driveBandUpper[ch]) * driveBandUpperCoef;
                    driveBandLower[ch] += (h - driveBandLower[ch]) * driveBandLowerCoef;
                    u[i] = h + (driveBandUpper[ch] - driveBandLower[ch]) * 1.6f * piece.effective[i];
                    piece.low[ch][i] = driveLow[ch];
                }
                break;
            case heat::air:
                for (int i = 0; i < n; ++i)
                {
                    airLow[ch] += (x[i] - airLow[ch]) * airSplitCoef;
                    u[i] = x[i] - airLow[ch];
                }
                break;
            case heat::transformer:
                for (int i = 0; i < n; ++i)
                {
                    transformerLow[ch] += (x[i] - transformerLow[ch]) * transformerSplitCoef;
                    u[i] = transformerLow[ch];
                }
                break;
            default:
                std::copy (x, x + n, u);
                break;
        }
    }
    if (channels < 2)
        std::copy (piece.shaperIn[0], piece.shaperIn[0] + n, piece.shaperIn[1]);

    // The anti-aliased shaping, both channels as lanes. Each sample's antiderivative is kept for the next,
    // which takes it as its previous one unless the curve changed in between.
    using koband::dsp::Double2;
    Double2 previous ((double) prevInput[0], (double) prevInput[1]);
    Double2 previousIntegral (prevIntegral[0], prevIntegral[1]);
    bool integralValid = prevIntegralValid[0] && prevIntegralValid[1];
    const Double2 minStep (heat::minQuotientStep);
    Double2 previousY;
    bool repeatable = false;
    for (int i = 0; i < n; ++i)
    {
        // An input that repeats the previous one on the same curve (silence above all) shapes to the same
        // value: its plain value and the curve at the midpoint are both the previous plain value.
        const float in0 = piece.shaperIn[0][i], in1 = piece.shaperIn[1][i];
        const Double2 u ((double) in0, (double) in1);
        if (repeatable && ! piece.curveChanged[i] && koband::dsp::all (u == previous))
        {
            alignas (16) double lanes[2];
            previousY.store (lanes);
            piece.shaperOut[0][i] = (float) lanes[0];
            piece.shaperOut[1][i] = (float) lanes[1];
            continue;
        }

        const auto& c = piece.curves[piece.curveOf[i]];
        Double2 y0, integral;
        heat::shapedAndAntiderivative (mode, u, c, y0, integral);

        const float e = piece.effective[i];
        Double2 y = y0;
        if (e > heat::minBlendDrive)
        {
            const Double2 du = u - previous;
            const auto quotient = koband::dsp::abs (du) > minStep;
            Double2 yA;
            if (koband::dsp::any (quotient))
            {
                Double2 before = previousIntegral;
                if (piece.curveChanged[i] || ! integralValid)
                {
                    Double2 unused;
                    heat::shapedAndAntiderivative (mode, previous, c, unused, before);
                }
                yA = (integral - before) / du;
            }
            if (! koband::dsp::all (quotient))
            {
                Double2 mid, unused;
                heat::shapedAndAntiderivative (mode, (u + previous) * Double2 (0.5), c, mid, unused);
                yA = koband::dsp::select (quotient, yA, mid);
            }
            y = y0 + (yA - y0) * Double2 ((double) e);
        }
        alignas (16) double lanes[2];
        y.store (lanes);
        piece.shaperOut[0][i] = (float) lanes[0];
        piece.shaperOut[1][i] = (float) lanes[1];
        previous = u;
        previousIntegral = integral;
        previousY = y0;
        integralValid = repeatable = true;
    }

    alignas (16) double lastIntegral[2];
    previousIntegral.store (lastIntegral);
    for (int ch = 0; ch < channels; ++ch)
    {
        prevInput[ch] = piece.shaperIn[ch][n - 1];
        prevIntegral[ch] = lastIntegral[ch];
        prevIntegralValid[ch] = true;
    }
}

void SaturationDsp::finishPiece (const Piece& piece, float* const* data, int channels, int mode) noexcept
{
    // The states live in locals for the piece (the compiler cannot keep members in registers across the
    // stores into the buffer).
    float post[2] = { drivePost[0], drivePost[1] };
    float dc[2] = { dcState[0], dcState[1] };
    float comp[2] = { compLow[0], compLow[1] };
    ToneFilter low = lowTone, high = highTone;
    const float postCoef = drivePostCoef, splitCoef = compSplitCoef;

    for (int i = 0; i < piece.length; ++i)
    {
        const float d = piece.drive[i];
        const float e = piece.effective[i];
        const float w = piece.mix[i];
        const float gain = piece.compGain[i];
        const float dcC = piece.dcCoef[i];
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            const float u = piece.shaperIn[ch][i];
            const float y = piece.shaperOut[ch][i];
            float o;
            switch (mode)
            {
                case heat::drive:
                    post[ch] += (y - post[ch]) * postCoef;
                    o = piece.low[ch][i] + y + (post[ch] - y) * e;
                    break;
                case heat::air:         o = x + (y - u) * (0.5f * e + 0.2f); break;
                case heat::transformer: o = (x - u) + y; break;
                default:                o = y; break;
            }

            // DC guard on the added distortion only, then the tone filters.
            if (d > 0.0001f)
            {
                const float delta = o - x;
                dc[ch] += (delta - dc[ch]) * dcC;
                o = x + delta - dc[ch];

                const float lowOut = (float) low.process (o, ch);
                o = (float) high.process (lowOut, ch);
            }
            else
                dc[ch] = 0.0f;

            if (gain != 1.0f)
            {
                comp[ch] += (o - comp[ch]) * splitCoef;
                o = comp[ch] + (o - comp[ch]) * gain;
            }

            // A dry mix leaves the sample untouched, whatever the wet path holds.
            if (w != 0.0f)
                data[ch][i] = x + (o - x) * w;
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        drivePost[ch] = post[ch];
        dcState[ch] = dc[ch];
        compLow[ch] = comp[ch];
        lowTone.z1[ch] = low.z1[ch];
        lowTone.z2[ch] = low.z2[ch];
        highTone.z1[ch] = high.z1[ch];
        highTone.z2[ch] = high.z2[ch];
    }
}

void SaturationDsp::process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    if (numSamples <= 0 || numChannels <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const int channels = std::min (numChannels, 2);
    float* data[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };

    drive.setTargetValue (juce::jlimit (0.0f, 1.0f, params.heatDrive));
    mix.setTargetValue (juce::jlimit (0.0f, 1.0f, params.heatMix));

    const int mode = juce::jlimit (0, heat::numModes - 1, params.heatMode);
    if (mode != activeMode)
    {
        modeChangeReset();
        activeMode = mode;
    }

    Piece piece;
    const auto& dyn = heatDynamics[mode];
    const float srf = (float) sampleRate;
    // The detector's two exponentials depend only on the block's mode, so they are taken once per block.
    piece.attackDecay = std::exp (-1.0f / std::max (dyn.attack * srf, 0.001f));
    piece.releaseDecay = std::exp (-1.0f / std::max (dyn.release * srf, 0.001f));
    piece.depth = dyn.depth;
    piece.ratioTerm = 1.0f - 1.0f / dyn.ratio;
    piece.threshold = dyn.thresholdDb;
    piece.compress = mode == heat::tape || mode == heat::transformer;
    piece.kneeHeadroom = std::max (-6.0f - piece.threshold, 0.0f);

    for (int start = 0; start < numSamples;)
    {
        // The tone filters are checked every 32 samples, at the first sample of a piece: a piece never spans
        // a redesign.
        int length;
        piece.toneCheck = toneCountdown <= 1;
        if (! piece.toneCheck)
        {
            length = std::min (toneCountdown - 1, numSamples - start);
            toneCountdown -= length;
        }
        else
        {
            length = std::min (pieceLength, numSamples - start);
            toneCountdown = 32 - (length - 1);
        }
        piece.length = length;

        const float* in[2] = { data[0] + start, channels > 1 ? data[1] + start : nullptr };
        controlPiece (piece, in, numChannels, mode);
        shapePiece (piece, in, channels, mode);
        float* out[2] = { data[0] + start, channels > 1 ? data[1] + start : nullptr };
        finishPiece (piece, out, channels, mode);
        start += length;
    }
}
} // namespace orlam::fx
