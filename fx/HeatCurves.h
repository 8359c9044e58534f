#pragma once

#include <algorithm>
#include <cmath>
#include "dsp/FastMath.h"

namespace orlam::fx
{
// The nine shaping curves of the Heat stage and their anti-aliased evaluation by the first-order
// antiderivative method. Everything here is a pure function; the previous input of each channel is kept by
// the stage.
//
// Precision: the curve parameters are single precision, but the raw curves, the antiderivatives and the
// difference quotient are evaluated in double. In single precision the quotient (F(u) - F(p)) / (u - p)
// divides a rounding error of F by a step that may be as small as 1e-5, which shows up as spikes far above
// the noise floor; the Fuzz curve 1 - exp(-k a) also cancels to a few bits at low gain, so it is written with
// expm1, and ln cosh with log1p, so both keep their relative accuracy near zero. The double-precision
// functions come from dsp/FastMath.h, within a few units in the last place.
namespace heat
{
enum Mode
{
    tape = 0,
    tube = 1,
    drive = 2,
    fuzz = 3,
    air = 4,
    console = 5,
    transformer = 6,
    soft = 7,
    hard = 8
};

constexpr int numModes = 9;

// Below this effective drive the plain curve is used without the antiderivative blend.
constexpr float minBlendDrive = 0.0001f;

// Steps between successive inputs smaller than this use the curve at the midpoint instead of the quotient.
constexpr double minQuotientStep = 0.00001;

// Gain k, bias b, offset c and scale s: the shaped value of u is (C(u) - c) * s.
struct Curve
{
    float gain = 1.0f;
    float bias = 0.0f;
    float offset = 0.0f;
    float scale = 1.0f;
};

namespace detail
{
    constexpr double halfPi = 1.57079632679489661923;

    inline double signOf (double v) noexcept { return v < 0.0 ? -1.0 : 1.0; }

    // The Drive curve: linear, then a parabolic knee, then flat at 1.
    inline double driveCurve (double v) noexcept
    {
        const double a = std::abs (v);
        if (a < 1.0 / 3.0)
            return 2.0 * v;
        if (a < 2.0 / 3.0)
        {
            const double t = 2.0 - 3.0 * a;
            return signOf (v) * (3.0 - t * t) / 3.0;
        }
        return signOf (v);
    }

    inline float driveCurveF (float v) noexcept { return (float) driveCurve (v); }

    // Fuzz: sign(a) (1 - exp(-k |a|)), with expm1 so that small k |a| keeps full relative accuracy.
    inline float fuzzCurveF (float a, float k) noexcept { return (a < 0.0f ? 1.0f : -1.0f) * std::expm1 (-k * std::abs (a)); }

    inline float softCurveF (float v) noexcept
    {
        return std::abs (v) < 1.0f ? v - v * v * v / 3.0f : (v < 0.0f ? -2.0f / 3.0f : 2.0f / 3.0f);
    }

} // namespace detail

// The curve in double precision for the shaping itself. The curve's offset is used as given, except the one
// the stage computes from the gain and bias (in single precision): that one is computed again in double, so
// that the biased curves shape 0 to exactly 0 and the antiderivative's derivative is exactly the curve that is
// subtracted from.
struct PreciseCurve
{
    double gain = 1.0, bias = 0.0, offset = 0.0, scale = 1.0;
};

// The raw curve C(x) of a mode (before the offset and scale) and its antiderivative's unscaled part, for T
// double or Double2 (both lanes with the one curve). The transcendental parts come from dsp/FastMath.h in
// double precision, one exponential serving a curve and its antiderivative; the piecewise curves pick their
// piece per lane. A mode outside 0..8 is Tape. Each result is computed only when asked for (raw, integral
// not null), so the compiler drops what a caller does not use.
template <typename T>
KOBAND_DSP_INLINE void evaluate (int mode, T x, const PreciseCurve& c, T* raw, T* integral) noexcept
{
    namespace d = koband::dsp;
    const T k (c.gain);
    const T zero (0.0), one (1.0);
    switch (mode)
    {
        case tube:
        case air:
        case tape:
        case transformer:
        default:
        {
            // tanh v and ln cosh v from t = e^(-2|v|) - 1: tanh |v| = -t / (2 + t); ln cosh v = |v| + ln(1 + t/2).
            const bool biased = mode == tube || mode == air;
            const T v = biased ? k * (x + T (c.bias)) : k * x;
            const T a = d::abs (v);
            const T t = d::fastExpm1 (T (-2.0) * a);
            if (raw != nullptr)
                *raw = d::copySign ((zero - t) / (T (2.0) + t), v);
            if (integral != nullptr)
            {
                const T logCosh = a + d::fastLog1p (T (0.5) * t);
                *integral = biased ? logCosh / k - x * T (c.offset) : logCosh / k;
            }
            break;
        }
        case drive:
        {
            // D(v): 2v, then the parabolic knee, then flat at 1.
            const T v = k * x;
            const T a = d::abs (v);
            const auto inner = a < T (1.0 / 3.0);
            const auto knee = a < T (2.0 / 3.0);
            const T t = T (2.0) - T (3.0) * a;
            if (raw != nullptr)
                *raw = d::select (inner, T (2.0) * v, d::copySign (d::select (knee, (T (3.0) - t * t) / T (3.0), one), v));
            if (integral != nullptr)
            {
                const T g = d::select (inner, v * v, d::select (knee, t * t * t / T (27.0) - t / T (3.0) + T (11.0 / 27.0), a - T (7.0 / 27.0)));
                *integral = g / k;
            }
            break;
        }
        case fuzz:
        {
            // sign(a) (1 - e^(-k |a|)) with a = x + b; expm1 keeps small k |a| accurate.
            const T a = x + T (c.bias);
            const T m = d::fastExpm1 (zero - k * d::abs (a));
            if (raw != nullptr)
                *raw = d::copySign (zero - m, a);
            if (integral != nullptr)
                *integral = m / T (std::max (c.gain, 1e-7)) + d::abs (a) - x * T (c.offset);
            break;
        }
        case console:
        {
            // sin v below pi/2, then sign(v); from h = v/2: sin v = 2 sin h cos h, 1 - cos v = 2 sin^2 h.
            const T v = k * x;
            const T a = d::abs (v);
            const auto inner = a < T (detail::halfPi);
            const T h = d::min (d::max (T (0.5) * v, T (-0.7853981633974483)), T (0.7853981633974483));
            T sinH, cosH;
            d::fastSinCosBelowQuarterPi (h, sinH, cosH);
            if (raw != nullptr)
                *raw = d::select (inner, T (2.0) * sinH * cosH, d::copySign (one, v));
            if (integral != nullptr)
                *integral = d::select (inner, T (2.0) * sinH * sinH, a - T (detail::halfPi) + one) / k;
            break;
        }
        case soft:
        {
            const T v = k * x;
            const T a = d::abs (v);
            const auto inner = a < one;
            if (raw != nullptr)
                *raw = d::select (inner, v - v * v * v / T (3.0), d::copySign (T (2.0 / 3.0), v));
            if (integral != nullptr)
            {
                const T v2 = v * v;
                *integral = d::select (inner, v2 / T (2.0) - v2 * v2 / T (12.0), T (2.0 / 3.0) * a - T (0.25)) / k;
            }
            break;
        }
        case hard:
        {
            const T v = k * x;
            const T a = d::abs (v);
            if (raw != nullptr)
                *raw = d::min (d::max (v, T (-1.0)), one);
            if (integral != nullptr)
                *integral = d::select (a < one, v * v / T (2.0), a - T (0.5)) / k;
            break;
        }
    }
}

// The raw curve C(u) of a mode (before the offset and scale). A mode outside 0..8 is Tape.
inline double rawCurve (int mode, double u, const PreciseCurve& c) noexcept
{
    double r;
    evaluate<double> (mode, u, c, &r, nullptr);
    return r;
}

// The offset that removes the bias's constant part, C(0), rounded to single precision as the curve
// parameters keep it.
inline float biasOffset (int mode, float gain, float bias) noexcept
{
    if (mode != tube && mode != air && mode != fuzz)
        return 0.0f;
    return (float) rawCurve (mode, 0.0, { gain, bias, 0.0, 1.0 });
}

// Curve parameters for a mode and an effective drive e in 0..1 (single precision).
inline Curve curveFor (int mode, float e) noexcept
{
    const float oneMinus = 1.0f - e;
    const float sq = oneMinus * oneMinus;
    const float m = 0.5f + 0.5f * sq * sq;
    Curve c;

    switch (mode)
    {
        case tube:
        case air:
        {
            const bool isTube = mode == tube;
            c.gain = isTube ? 3.0f * e + 0.02f : 6.0f * e + 0.02f;
            c.bias = isTube ? 0.3f * e : 0.22f * e;
            c.offset = biasOffset (mode, c.gain, c.bias);
            const float span = std::tanh (c.gain * (m + c.bias)) + std::tanh (c.gain * (m - c.bias));
            c.scale = 2.0f * m / std::max (span, 0.00001f);
            break;
        }
        case drive:
            c.gain = 5.0f * e + 1.0f / 3.0f;
            c.scale = 0.5f / (std::max (detail::driveCurveF (c.gain * 0.5f), 0.00001f) * (1.0f + 0.7f * e));
            break;
        case fuzz:
        {
            c.gain = 14.0f * e + 0.0002f;
            c.bias = 0.25f * e;
            c.offset = biasOffset (mode, c.gain, c.bias);
            const float span = detail::fuzzCurveF (m + c.bias, c.gain) + detail::fuzzCurveF (m - c.bias, c.gain);
            c.scale = 2.0f * m / std::max (span, 0.00001f);
            break;
        }
        case console:
            c.gain = 1.35f * e + 0.02f;
            c.scale = m / std::sin (c.gain * m);
            break;
        case transformer:
            c.gain = 5.0f * e + 0.02f;
            c.scale = m / (std::tanh (c.gain * m) * (1.0f + 0.12f * e));
            break;
        case soft:
            c.gain = 4.0f * e + 0.01f;
            c.scale = m / std::max (detail::softCurveF (c.gain * m), 0.00001f);
            break;
        case hard:
            c.gain = 1.0f + 11.0f * e;
            c.scale = 0.5f / std::min (1.0f, c.gain * 0.5f);
            break;
        case tape:
        default:
            c.gain = 3.5f * e + 0.02f;
            c.scale = m / std::tanh (c.gain * m);
            break;
    }
    return c;
}

inline PreciseCurve precise (int mode, const Curve& c) noexcept
{
    PreciseCurve p { c.gain, c.bias, c.offset, c.scale };
    if ((mode == tube || mode == air || mode == fuzz) && c.offset == biasOffset (mode, c.gain, c.bias))
        p.offset = rawCurve (mode, 0.0, { c.gain, c.bias, 0.0, 1.0 });
    return p;
}

// The shaped value (C(u) - c) * s.
inline double shaped (int mode, double u, const PreciseCurve& c) noexcept
{
    return (rawCurve (mode, u, c) - c.offset) * c.scale;
}

// The antiderivative of the shaped curve at x, already multiplied by the scale. Its derivative is
// (C(x) - c) * s, so the difference quotient over [p, u] is the shaped curve averaged over that segment.
// A mode outside 0..8 is Tape.
inline double antiderivative (int mode, double x, const PreciseCurve& c) noexcept
{
    double f;
    evaluate<double> (mode, x, c, nullptr, &f);
    return f * c.scale;
}

// Both at once, sharing the work of the two.
template <typename T>
KOBAND_DSP_INLINE void shapedAndAntiderivative (int mode, T x, const PreciseCurve& c, T& y, T& f) noexcept
{
    T r;
    evaluate<T> (mode, x, c, &r, &f);
    y = (r - T (c.offset)) * T (c.scale);
    f = f * T (c.scale);
}

inline double antiderivative (int mode, double x, const Curve& c) noexcept
{
    return antiderivative (mode, x, precise (mode, c));
}

// Shapes u with the previous input p of the same channel: the plain shaped value, blended toward the
// shaped curve's average over [p, u] by the effective drive e.
inline float shapeAntiAliased (int mode, float u, float p, float e, const PreciseCurve& c) noexcept
{
    const double y0 = shaped (mode, u, c);
    if (e <= minBlendDrive)
        return (float) y0;

    const double du = (double) u - (double) p;
    const double yA = std::abs (du) > minQuotientStep
                          ? (antiderivative (mode, u, c) - antiderivative (mode, p, c)) / du
                          : shaped (mode, 0.5 * ((double) u + (double) p), c);
    return (float) (y0 + (yA - y0) * (double) e);
}

inline float shapeAntiAliased (int mode, float u, float p, float e, const Curve& c) noexcept
{
    return shapeAntiAliased (mode, u, p, e, precise (mode, c));
}
} // namespace heat
} // namespace orlam::fx
