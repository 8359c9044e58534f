#include "fx/GritStage.h"
#include "dsp/Simd.h"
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

// sin and cos of (pi / 2) u for |u| < 2^20. u splits exactly into a whole number q of quarter periods and a
// rest r in [-1/2, 1/2]; the sine and cosine of the rest's angle come from their Taylor series, which are
// good to double precision on that range.
struct QuarterTurns
{
    int q;
    double sine, cosine; // of (pi / 2) r
};

inline QuarterTurns quarterTurns (double u) noexcept
{
    const auto q = (int) (int64_t) (u + 1048576.5) - 1048576;
    const double theta = (u - (double) q) * (pi * 0.5);
    const double t = theta * theta;
    const double s = 1.0 + t * (-1.0 / 6.0 + t * (1.0 / 120.0 + t * (-1.0 / 5040.0 + t * (1.0 / 362880.0
                     + t * (-1.0 / 39916800.0 + t * (1.0 / 6227020800.0 + t * (-1.0 / 1307674368000.0)))))));
    const double c = 1.0 + t * (-0.5 + t * (1.0 / 24.0 + t * (-1.0 / 720.0 + t * (1.0 / 40320.0 + t * (-1.0 / 3628800.0
                     + t * (1.0 / 479001600.0 + t * (-1.0 / 87178291200.0 + t * (1.0 / 20922789888000.0))))))));
    return { q, theta * s, c };
}

inline double sinHalfPi (double u) noexcept
{
    const auto r = quarterTurns (u);
    const double v = (r.q & 1) != 0 ? r.cosine : r.sine;
    return (r.q & 2) != 0 ? -v : v;
}

inline double cosHalfPi (double u) noexcept
{
    const auto r = quarterTurns (u);
    const double v = (r.q & 1) != 0 ? r.sine : r.cosine;
    return ((r.q + 1) & 2) != 0 ? -v : v;
}

// std::round for floats (halves away from zero), without a library call.
inline float roundHalfAway (float x) noexcept
{
    if (! (std::abs (x) < 8388608.0f))
        return x; // already whole (or not a number)
    const float whole = (float) (int32_t) x;
    const float rest = x - whole;
    return rest >= 0.5f ? whole + 1.0f : rest <= -0.5f ? whole - 1.0f : whole;
}
} // namespace

double GritStage::foldCurve (double u, double e) noexcept
{
    return (1.0 - e) * (2.0 / pi) * sinHalfPi (u) + e * triangle (u);
}

double GritStage::foldAntiderivative (double u, double e) noexcept
{
    // A term with a zero weight adds exactly 0: skip its evaluation.
    const double sinePart = e < 1.0 ? -(1.0 - e) * (4.0 / (pi * pi)) * cosHalfPi (u) : 0.0;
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
    dcK = dcCoef / (1.0f + dcCoef);

    // The filters of both channels run as lanes of one register for the block.
    HalfBand2x::Pair up, down;
    up.loadUp (upLeft, upRight);
    down.loadDown (downLeft, downRight);

    // Once every control smoother has come to rest, the controls stay the same to the bit: they are kept.
    const Targets targets = targetsFor (params);
    Ctl ctl;
    float norm = foldNorm;
    bool atRest = false;

    // A chunk runs in passes: controls, upsampling, the folder's driven inputs and antiderivatives, the
    // sections, downsampling. None of them feeds an earlier one, so each sample gets what a single pass
    // would give it; the passes only let the work of neighbouring samples overlap.
    constexpr int chunk = 64;
    Ctl ctls[chunk];
    float norms[chunk];
    alignas (16) float oversampled[chunk][4];
    alignas (16) double driven[chunk][4], integral[chunk][4];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int m = std::min (chunk, numSamples - start);
        bool batchFold = params.gritQuality != 0;
        for (int i = 0; i < m; ++i)
        {
            if (! atRest)
            {
                ctl = tickControls (targets, processingRate);
                norm = foldNorm;
                atRest = controlsAtRest (targets);
            }
            ctls[i] = ctl;
            norms[i] = norm;
            batchFold = batchFold && ctl.foldMix > 0.0f && ctl.shape == 0.0f;
        }

        for (int i = 0; i < m; ++i)
            up.upsample (left[start + i], right[start + i]).store (oversampled[i]);

        if (batchFold)
            for (int i = 0; i < m; ++i)
            {
                const float* o = oversampled[i];
                const float x[4] = { o[0], o[2], o[1], o[3] }; // (a left, a right, b left, b right)
                foldPrepare (x, ctls[i].drive, driven[i], integral[i]);
            }

        for (int i = 0; i < m; ++i)
        {
            float* o = oversampled[i];
            float aL = o[0], bL = o[1], aR = o[2], bR = o[3];
            foldNorm = norms[i];
            if (batchFold)
            {
                using koband::dsp::Float4;
                const Float4 dry (aL, aR, bL, bR);
                alignas (16) float folded[4] = { aL, aR, bL, bR };
                foldFinish (folded, driven[i], integral[i]);
                const Float4 v = Float4 (1.0f - ctls[i].foldMix) * dry + Float4 (ctls[i].foldMix) * Float4::load (folded);
                alignas (16) float out[4];
                runAfterFoldFour (v, dry, ctls[i]).store (out);
                aL = out[0];
                aR = out[1];
                bL = out[2];
                bR = out[3];
            }
            else
            {
                runSections (aL, aR, ctls[i], params, processingRate);
                runSections (bL, bR, ctls[i], params, processingRate);
            }
            o[0] = aL;
            o[1] = bL;
            o[2] = aR;
            o[3] = bR;
        }

        for (int i = 0; i < m; ++i)
        {
            const float* o = oversampled[i];
            down.downsample (o[0], o[1], o[2], o[3], left[start + i], right[start + i]);
        }
    }
    foldNorm = norm;

    up.storeUp (upLeft, upRight);
    down.storeDown (downLeft, downRight);
}

GritStage::Targets GritStage::targetsFor (const GritParams& params) noexcept
{
    Targets t;
    t.drive = clampf (params.gritFold, 0.0f, 1.0f);
    t.shape = clampf (params.gritFoldShape, 0.0f, 1.0f);
    t.bits = clampf (params.gritBits, 2.0f, 16.0f);
    t.logRate = std::log2 (clampf (params.gritRateHz, 200.0f, 192000.0f));
    t.mix = clampf (params.gritMix, 0.0f, 1.0f);
    t.fold = params.gritFoldOn ? 1.0f : 0.0f;
    t.crush = params.gritCrushOn ? 1.0f : 0.0f;
    t.rate = params.gritRateOn ? 1.0f : 0.0f;
    return t;
}

bool GritStage::controlsAtRest (const Targets& t) const noexcept
{
    auto still = [] (const Smoother& s, float target) { return s.primed && s.value + (target - s.value) * s.coef == s.value; };
    return still (driveSmoother, t.drive) && still (shapeSmoother, t.shape) && still (bitsSmoother, t.bits)
        && still (rateSmoother, t.logRate) && still (mixSmoother, t.mix) && still (foldSwitch, t.fold)
        && still (crushSwitch, t.crush) && still (rateSwitch, t.rate);
}

GritStage::Ctl GritStage::tickControls (const GritParams& params, double processingRate) noexcept
{
    return tickControls (targetsFor (params), processingRate);
}

GritStage::Ctl GritStage::tickControls (const Targets& targets, double processingRate) noexcept
{
    Ctl ctl;
    const float d = driveSmoother.advance (targets.drive);
    ctl.drive = std::exp2 (4.0f * d);

    const float e = shapeSmoother.advance (targets.shape);
    ctl.shape = e;

    const float bits = bitsSmoother.advance (targets.bits);
    ctl.step = std::exp2 (1.0f - bits);

    const float rho = rateSmoother.advance (targets.logRate);
    const float f = std::exp2 (rho);
    ctl.phaseInc = f < 0.999f * (float) sampleRate ? (float) (f / processingRate) : 1.0f;

    ctl.mix = mixSmoother.advance (targets.mix);
    ctl.foldMix = foldSwitch.advance (targets.fold);
    ctl.crushMix = crushSwitch.advance (targets.crush);
    ctl.rateMix = rateSwitch.advance (targets.rate);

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

    runAfterFold (left, right, dryL, dryR, ctl);
}

void GritStage::runAfterFold (float& left, float& right, float dryL, float dryR, const Ctl& ctl) noexcept
{
    if (ctl.crushMix > 0.0f)
    {
        const float cL = ctl.step * roundHalfAway (left / ctl.step);
        const float cR = ctl.step * roundHalfAway (right / ctl.step);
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

koband::dsp::Float4 GritStage::runAfterFoldFour (koband::dsp::Float4 v, koband::dsp::Float4 dry, const Ctl& ctl) noexcept
{
    // runAfterFold on both sub-samples at once, lanes (a left, a right, b left, b right): the crusher and the
    // mix have no state; the rate reducer's phase and held pair step through a, then b.
    using koband::dsp::Float4;
    using koband::dsp::select;

    if (ctl.crushMix > 0.0f)
    {
        // step * round (v / step), halves away from zero; values already whole (2^23 and up) stay.
        const Float4 step (ctl.step);
        const Float4 q = v / step;
        const Float4 whole = koband::dsp::toFloat (koband::dsp::truncate (q));
        const Float4 rest = q - whole;
        const Float4 rounded = whole + select (rest >= Float4 (0.5f), Float4 (1.0f), Float4 (0.0f))
                             - select (rest <= Float4 (-0.5f), Float4 (1.0f), Float4 (0.0f));
        const Float4 c = step * select (koband::dsp::abs (q) < Float4 (8388608.0f), rounded, q);
        v = Float4 (1.0f - ctl.crushMix) * v + Float4 (ctl.crushMix) * c;
    }

    alignas (16) float lanes[4];
    v.store (lanes);
    if (ctl.rateMix > 0.0f)
    {
        float heldFor[4];
        for (int sub = 0; sub < 2; ++sub)
        {
            ratePhase += ctl.phaseInc;
            if (ratePhase >= 1.0)
            {
                ratePhase -= std::floor (ratePhase);
                held[0] = lanes[2 * sub];
                held[1] = lanes[2 * sub + 1];
            }
            heldFor[2 * sub] = held[0];
            heldFor[2 * sub + 1] = held[1];
        }
        v = Float4 (1.0f - ctl.rateMix) * v + Float4 (ctl.rateMix) * Float4::load (heldFor);
    }
    else
    {
        held[0] = lanes[2];
        held[1] = lanes[3];
        ratePhase = 1.0;
    }

    return dry * Float4 (1.0f - ctl.mix) + Float4 (ctl.mix) * v;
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

    return blockDc (channel, (float) y * foldNorm);
}

float GritStage::blockDc (int channel, float g) noexcept
{
    const float v = (g - dcState[channel]) * dcK;
    const float lp = dcState[channel] + v;
    dcState[channel] = lp + v;
    return g - lp;
}

#if KOBAND_DSP_SSE2
namespace
{
// cosHalfPi for two values at once, with the same operations in each lane.
inline __m128d cosHalfPiPair (__m128d u) noexcept
{
    const __m128i q = _mm_sub_epi32 (_mm_cvttpd_epi32 (_mm_add_pd (u, _mm_set1_pd (1048576.5))), _mm_set1_epi32 (1048576));
    const __m128d theta = _mm_mul_pd (_mm_sub_pd (u, _mm_cvtepi32_pd (q)), _mm_set1_pd (pi * 0.5));
    const __m128d t = _mm_mul_pd (theta, theta);
    auto k = [] (double v) { return _mm_set1_pd (v); };
    auto add = [] (__m128d a, __m128d b) { return _mm_add_pd (a, b); };
    auto mul = [] (__m128d a, __m128d b) { return _mm_mul_pd (a, b); };
    __m128d s = add (k (1.0 / 6227020800.0), mul (t, k (-1.0 / 1307674368000.0)));
    s = add (k (-1.0 / 39916800.0), mul (t, s));
    s = add (k (1.0 / 362880.0), mul (t, s));
    s = add (k (-1.0 / 5040.0), mul (t, s));
    s = add (k (1.0 / 120.0), mul (t, s));
    s = add (k (-1.0 / 6.0), mul (t, s));
    s = add (k (1.0), mul (t, s));
    __m128d c = add (k (-1.0 / 87178291200.0), mul (t, k (1.0 / 20922789888000.0)));
    c = add (k (1.0 / 479001600.0), mul (t, c));
    c = add (k (-1.0 / 3628800.0), mul (t, c));
    c = add (k (1.0 / 40320.0), mul (t, c));
    c = add (k (-1.0 / 720.0), mul (t, c));
    c = add (k (1.0 / 24.0), mul (t, c));
    c = add (k (-0.5), mul (t, c));
    c = add (k (1.0), mul (t, c));
    s = _mm_mul_pd (theta, s);

    // Odd q takes the sine; q + 1 with bit 1 set flips the sign.
    const __m128i odd = _mm_shuffle_epi32 (_mm_cmpeq_epi32 (_mm_and_si128 (q, _mm_set1_epi32 (1)), _mm_set1_epi32 (1)), _MM_SHUFFLE (1, 1, 0, 0));
    const __m128d picked = _mm_or_pd (_mm_and_pd (_mm_castsi128_pd (odd), s), _mm_andnot_pd (_mm_castsi128_pd (odd), c));
    const __m128i flip = _mm_slli_epi32 (_mm_and_si128 (_mm_add_epi32 (q, _mm_set1_epi32 (1)), _mm_set1_epi32 (2)), 30);
    return _mm_xor_pd (picked, _mm_castsi128_pd (_mm_shuffle_epi32 (flip, _MM_SHUFFLE (1, 2, 0, 2))));
}
} // namespace
#endif

void GritStage::foldFour (float* x, const Ctl& ctl) noexcept
{
    alignas (16) double c[4], at[4];
    foldPrepare (x, ctl.drive, c, at);
    foldFinish (x, c, at);
}

void GritStage::foldPrepare (const float* x, float drive, double* c, double* at) noexcept
{
    // x holds (a left, a right, b left, b right): the driven inputs of the folder (shape 0) and the
    // antiderivative at each, as fold works them out.
#if KOBAND_DSP_SSE2
    const __m128d gain = _mm_set1_pd ((double) drive);
    auto driven = [gain] (float l, float r)
    {
        return _mm_min_pd (_mm_max_pd (_mm_mul_pd (_mm_set_pd ((double) r, (double) l), gain), _mm_set1_pd (-10000.0)),
                           _mm_set1_pd (10000.0));
    };
    const __m128d a = driven (x[0], x[1]), b = driven (x[2], x[3]);
    const __m128d weight = _mm_set1_pd (-(1.0 - 0.0) * (4.0 / (pi * pi)));
    _mm_store_pd (c, a);
    _mm_store_pd (c + 2, b);
    _mm_store_pd (at, _mm_add_pd (_mm_mul_pd (weight, cosHalfPiPair (a)), _mm_setzero_pd()));
    _mm_store_pd (at + 2, _mm_add_pd (_mm_mul_pd (weight, cosHalfPiPair (b)), _mm_setzero_pd()));
#else
    for (int k = 0; k < 4; ++k)
    {
        c[k] = std::min (10000.0, std::max (-10000.0, (double) x[k] * drive));
        at[k] = foldAntiderivative (c[k], 0.0);
    }
#endif
}

void GritStage::foldFinish (float* x, const double* c, const double* at) noexcept
{
    // The folds of a before b in each channel, from the driven inputs and antiderivatives of foldPrepare:
    // the quotient over the step from the previous input, the midpoint curve for steps of 1e-6 and less, the
    // loudness gain and the DC blocker, as fold does them.
    const double p[4] = { foldPrev[0], foldPrev[1], c[0], c[1] };
    const double atP[4] = { antiderivativeAt (0, foldPrev[0], 0.0), antiderivativeAt (1, foldPrev[1], 0.0), at[0], at[1] };
    for (int k = 0; k < 4; ++k)
    {
        const double y = std::abs (c[k] - p[k]) > 1e-6 ? (at[k] - atP[k]) / (c[k] - p[k]) : foldCurve (0.5 * (c[k] + p[k]), 0.0);
        x[k] = blockDc (k & 1, (float) y * foldNorm);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        antiderivativeCache[ch] = { c[2 + ch], 0.0, at[2 + ch] };
        foldPrev[ch] = c[2 + ch];
    }
}
} // namespace tovra::fx
