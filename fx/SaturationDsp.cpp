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

// The anti-aliased shaping of HeatCurves.h (heat::shapeAntiAliased), reusing the previous sample's
// antiderivative while the curve is unchanged.
float SaturationDsp::shapeChannel (int ch, float u, float e) noexcept
{
    const int mode = activeMode;
    const float p = prevInput[ch];
    prevInput[ch] = u;

    const double y0 = heat::shaped (mode, u, curve);
    if (e <= heat::minBlendDrive)
    {
        prevIntegralValid[ch] = false;
        return (float) y0;
    }

    const double du = (double) u - (double) p;
    double yA;
    if (std::abs (du) > heat::minQuotientStep)
    {
        const double fu = heat::antiderivative (mode, u, curve);
        const double fp = prevIntegralValid[ch] ? prevIntegral[ch] : heat::antiderivative (mode, p, curve);
        yA = (fu - fp) / du;
        prevIntegral[ch] = fu;
        prevIntegralValid[ch] = true;
    }
    else
    {
        yA = heat::shaped (mode, 0.5 * ((double) u + (double) p), curve);
        prevIntegralValid[ch] = false;
    }
    return (float) (y0 + (yA - y0) * (double) e);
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

    const auto& dyn = heatDynamics[mode];
    const float srf = (float) sampleRate;
    // The detector's two exponentials depend only on the block's mode, so they are taken once per block.
    const float attackDecay = std::exp (-1.0f / std::max (dyn.attack * srf, 0.001f));
    const float releaseDecay = std::exp (-1.0f / std::max (dyn.release * srf, 0.001f));
    const float depth = dyn.depth;
    const float ratioTerm = 1.0f - 1.0f / dyn.ratio;
    const float threshold = dyn.thresholdDb;
    const bool compress = mode == heat::tape || mode == heat::transformer;
    const float kneeHeadroom = std::max (-6.0f - threshold, 0.0f);

    for (int n = 0; n < numSamples; ++n)
    {
        const float d = drive.getNextValue();
        const float w = mix.getNextValue();

        float level = std::abs (data[0][n]);
        if (numChannels >= 2)
            level = std::max (level, std::abs (data[1][n]));

        envFast = level + (envFast - level) * (level > envFast ? attackDecay : releaseDecay);
        envSlow += (envFast - envSlow) * envSlowCoef;

        // 20 log10 (level) as 20 log10 (2) log2 (level).
        const float levelDb = envSlow > 0.0f ? std::max (6.0205999f * koband::dsp::fastLog2 (envSlow), -100.0f) : -100.0f;
        const float normalised = juce::jlimit (0.0f, 1.0f, (levelDb + 30.0f) / 24.0f);
        if (std::abs (normalised - heldLevel) > 0.004f)
            heldLevel = normalised;

        float gain = 1.0f;
        if (compress && d > 0.0001f)
        {
            const float g = (kneeHeadroom - std::max (levelDb - threshold, 0.0f)) * ratioTerm * d;
            gain = g <= -100.0f ? 0.0f : koband::dsp::fastExp2 (g * 0.16609640f); // 10^(g / 20)
        }
        compGain += (gain - compGain) * compCoef;

        const float e = std::max (0.0f, d * (1.0f - depth * (1.0f - heldLevel)));
        if (e != curveDrive)
        {
            curve = heat::precise (mode, heat::curveFor (mode, e));
            curveDrive = e;
            prevIntegralValid[0] = prevIntegralValid[1] = false;
        }

        float dcC = dcCoef;
        if (dcFastLeft > 0)
        {
            dcC = dcFastCoef;
            --dcFastLeft;
        }
        const float rho = d > 0.0001f ? std::sqrt (d) : 0.0f;

        if (toneCountdown > 1)
            --toneCountdown;
        else
        {
            toneCountdown = 32;
            if (std::abs (rho - toneDriveRoot) > 0.00001f)
            {
                designTone (rho);
                toneDriveRoot = rho;
            }
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][n];
            float o;

            auto shape = [&] (float u) { return shapeChannel (ch, u, e); };

            switch (mode)
            {
                case heat::drive:
                {
                    driveLow[ch] += (x - driveLow[ch]) * driveSplitCoef;
                    const float h = x - driveLow[ch];
                    driveBandUpper[ch] += (h - driveBandUpper[ch]) * driveBandUpperCoef;
                    driveBandLower[ch] += (h - driveBandLower[ch]) * driveBandLowerCoef;
                    const float u = h + (driveBandUpper[ch] - driveBandLower[ch]) * 1.6f * e;
                    const float y = shape (u);
                    drivePost[ch] += (y - drivePost[ch]) * drivePostCoef;
                    o = driveLow[ch] + y + (drivePost[ch] - y) * e;
                    break;
                }
                case heat::air:
                {
                    airLow[ch] += (x - airLow[ch]) * airSplitCoef;
                    const float u = x - airLow[ch];
                    const float y = shape (u);
                    o = x + (y - u) * (0.5f * e + 0.2f);
                    break;
                }
                case heat::transformer:
                {
                    transformerLow[ch] += (x - transformerLow[ch]) * transformerSplitCoef;
                    const float u = transformerLow[ch];
                    const float y = shape (u);
                    o = (x - u) + y;
                    break;
                }
                default:
                    o = shape (x);
                    break;
            }

            // DC guard on the added distortion only.
            if (d > 0.0001f)
            {
                const float delta = o - x;
                dcState[ch] += (delta - dcState[ch]) * dcC;
                o = x + delta - dcState[ch];
            }
            else
                dcState[ch] = 0.0f;

            if (rho > 0.0f)
            {
                const float low = (float) lowTone.process (o, ch);
                o = (float) highTone.process (low, ch);
            }

            if (compGain != 1.0f)
            {
                compLow[ch] += (o - compLow[ch]) * compSplitCoef;
                o = compLow[ch] + (o - compLow[ch]) * compGain;
            }

            // A dry mix leaves the sample untouched, whatever the wet path holds.
            if (w != 0.0f)
                data[ch][n] = x + (o - x) * w;
        }
    }
}
} // namespace orlam::fx
