#include "fx/GritStage.h"
#include <algorithm>
#include <cmath>

namespace tovra::fx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Wraps u + 1 into [0, 4): the position within one period of the fold curves.
inline double wrap4 (double u) noexcept
{
    const double v = u + 1.0;
    return v - 4.0 * std::floor (v / 4.0);
}

inline double triangle (double u) noexcept { return 1.0 - std::abs (wrap4 (u) - 2.0); }

inline double triangleIntegral (double u) noexcept
{
    const double w = wrap4 (u);
    return w < 2.0 ? 0.5 * (w - 1.0) * (w - 1.0) : 1.0 - 0.5 * (3.0 - w) * (3.0 - w);
}

inline float clampf (float x, float lo, float hi) noexcept { return std::min (hi, std::max (lo, x)); }
} // namespace

double GritStage::foldCurve (double u, double e) noexcept
{
    return (1.0 - e) * (2.0 / pi) * std::sin (pi * u * 0.5) + e * triangle (u);
}

double GritStage::foldAntiderivative (double u, double e) noexcept
{
    // A term with a zero weight adds exactly 0: skip its evaluation.
    const double sinePart = e < 1.0 ? -(1.0 - e) * (4.0 / (pi * pi)) * std::cos (pi * u * 0.5) : 0.0;
    const double trianglePart = e > 0.0 ? e * triangleIntegral (u) : 0.0;
    return sinePart + trianglePart;
}

double GritStage::antiderivativeAt (int channel, double u, double e) noexcept
{
    auto& cache = antiderivativeCache[channel];
    if (u == cache.at && e == cache.shape)
        return cache.value;
    return foldAntiderivative (u, e);
}

void GritStage::prepare (double baseRate)
{
    sampleRate = baseRate > 0.0 ? baseRate : 48000.0;

    // Per drive and shape, the gain that returns a folded 0.5-amplitude sine to that sine's RMS.
    for (int t = 0; t < foldRows; ++t)
    {
        const double amplitude = 0.5 * std::pow (2.0, 4.0 * t / 48.0);
        for (int j = 0; j < foldColumns; ++j)
        {
            const double m = j / 8.0;
            double sum = 0.0;
            for (int k = 0; k < 512; ++k)
            {
                const double u = amplitude * std::sin (2.0 * pi * (k + 0.5) / 512.0);
                const double y = m * triangle (u) + (1.0 - m) * (2.0 / pi) * std::sin (pi * u * 0.5);
                sum += y * y;
            }
            foldGain[t][j] = (float) (0.35355339059327373 / std::sqrt (std::max (sum / 512.0, 1e-9)));
        }
    }

    const auto slow = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    const auto fast = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));
    for (auto* s : { &driveSmoother, &shapeSmoother, &bitsSmoother, &rateSmoother, &mixSmoother })
        s->coef = slow;
    for (auto* s : { &foldSwitch, &crushSwitch, &rateSwitch })
        s->coef = fast;

    clearState();
}

void GritStage::clearState() noexcept
{
    for (auto* f : { &upLeft, &upRight, &downLeft, &downRight })
        f->reset();
    foldPrev[0] = foldPrev[1] = 0.0;
    dcState[0] = dcState[1] = 0.0f;
    held[0] = held[1] = 0.0f;
    ratePhase = 1.0;
    for (auto* s : { &driveSmoother, &shapeSmoother, &bitsSmoother, &rateSmoother, &mixSmoother,
                     &foldSwitch, &crushSwitch, &rateSwitch })
        s->primed = false;
}

void GritStage::processBlock (float* left, float* right, int numSamples, const GritParams& params) noexcept
{
    const double processingRate = 2.0 * sampleRate;
    dcCoef = (float) std::tan (pi * std::min (0.49 * processingRate, 8.0) / processingRate);

    for (int i = 0; i < numSamples; ++i)
    {
        const Ctl ctl = tickControls (params, processingRate);

        auto [aL, bL] = upLeft.upsample (left[i]);
        auto [aR, bR] = upRight.upsample (right[i]);
        runSections (aL, aR, ctl, params, processingRate);
        runSections (bL, bR, ctl, params, processingRate);
        left[i] = downLeft.downsample (aL, bL);
        right[i] = downRight.downsample (aR, bR);
    }
}

GritStage::Ctl GritStage::tickControls (const GritParams& params, double processingRate) noexcept
{
    Ctl ctl;
    const float d = driveSmoother.advance (clampf (params.gritFold, 0.0f, 1.0f));
    ctl.drive = std::exp2 (4.0f * d);

    const float e = shapeSmoother.advance (clampf (params.gritFoldShape, 0.0f, 1.0f));
    ctl.shape = e;

    const float bits = bitsSmoother.advance (clampf (params.gritBits, 2.0f, 16.0f));
    ctl.step = std::exp2 (1.0f - bits);

    const float rho = rateSmoother.advance (std::log2 (clampf (params.gritRateHz, 200.0f, 192000.0f)));
    const float f = std::exp2 (rho);
    ctl.phaseInc = f < 0.999f * (float) sampleRate ? (float) (f / processingRate) : 1.0f;

    ctl.mix = mixSmoother.advance (clampf (params.gritMix, 0.0f, 1.0f));
    ctl.foldMix = foldSwitch.advance (params.gritFoldOn ? 1.0f : 0.0f);
    ctl.crushMix = crushSwitch.advance (params.gritCrushOn ? 1.0f : 0.0f);
    ctl.rateMix = rateSwitch.advance (params.gritRateOn ? 1.0f : 0.0f);

    // Bilinear lookup of the loudness gain at the smoothed drive (rows) and shape (columns).
    const float x = 48.0f * d, y = 8.0f * e;
    const int i = std::min (std::max ((int) x, 0), foldRows - 2);
    const int j = std::min (std::max ((int) y, 0), foldColumns - 2);
    const float fx = x - (float) i, fy = y - (float) j;
    const float g0 = foldGain[i][j] + (foldGain[i][j + 1] - foldGain[i][j]) * fy;
    const float g1 = foldGain[i + 1][j] + (foldGain[i + 1][j + 1] - foldGain[i + 1][j]) * fy;
    foldNorm = g0 + (g1 - g0) * fx;
    return ctl;
}

void GritStage::runSections (float& left, float& right, const Ctl& ctl, const GritParams& params, double) noexcept
{
    const float dryL = left, dryR = right;

    if (ctl.foldMix > 0.0f)
    {
        const float fL = fold (0, left, ctl, params.gritQuality);
        const float fR = fold (1, right, ctl, params.gritQuality);
        left = (1.0f - ctl.foldMix) * left + ctl.foldMix * fL;
        right = (1.0f - ctl.foldMix) * right + ctl.foldMix * fR;
    }
    else
    {
        // Keep the antiderivative memory on the driven input so the folder fades back in without a jump.
        foldPrev[0] = (double) ctl.drive * left;
        foldPrev[1] = (double) ctl.drive * right;
    }

    if (ctl.crushMix > 0.0f)
    {
        const float cL = ctl.step * std::round (left / ctl.step);
        const float cR = ctl.step * std::round (right / ctl.step);
        left = (1.0f - ctl.crushMix) * left + ctl.crushMix * cL;
        right = (1.0f - ctl.crushMix) * right + ctl.crushMix * cR;
    }

    if (ctl.rateMix > 0.0f)
    {
        ratePhase += ctl.phaseInc;
        if (ratePhase >= 1.0)
        {
            ratePhase -= std::floor (ratePhase);
            held[0] = left;
            held[1] = right;
        }
        left = (1.0f - ctl.rateMix) * left + ctl.rateMix * held[0];
        right = (1.0f - ctl.rateMix) * right + ctl.rateMix * held[1];
    }
    else
    {
        held[0] = left;
        held[1] = right;
        ratePhase = 1.0;
    }

    left = dryL * (1.0f - ctl.mix) + ctl.mix * left;
    right = dryR * (1.0f - ctl.mix) + ctl.mix * right;
}

float GritStage::fold (int channel, float x, const Ctl& ctl, int quality) noexcept
{
    const double c = std::min (10000.0, std::max (-10000.0, (double) x * ctl.drive));
    const double p = foldPrev[channel];
    const double e = ctl.shape;

    double y;
    if (quality == 0)
    {
        y = foldCurve (c, e);
    }
    else
    {
        const double atC = foldAntiderivative (c, e);
        if (std::abs (c - p) > 1e-6)
            y = (atC - antiderivativeAt (channel, p, e)) / (c - p);
        else
            y = foldCurve (0.5 * (c + p), e);
        antiderivativeCache[channel] = { c, e, atC };
    }

    foldPrev[channel] = c;

    const float g = (float) y * foldNorm;
    const float k = dcCoef / (1.0f + dcCoef);
    const float v = (g - dcState[channel]) * k;
    const float lp = dcState[channel] + v;
    dcState[channel] = lp + v;
    return g - lp;
}
} // namespace tovra::fx
