#pragma once

#include <algorithm>
#include <cmath>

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
// expm1, and ln cosh with log1p, so both keep their relative accuracy near zero.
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
    constexpr double ln2 = 0.69314718055994530942;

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
    inline double fuzzCurve (double a, double k) noexcept { return -signOf (a) * std::expm1 (-k * std::abs (a)); }
    inline float fuzzCurveF (float a, float k) noexcept { return (a < 0.0f ? 1.0f : -1.0f) * std::expm1 (-k * std::abs (a)); }

    inline double softCurve (double v) noexcept
    {
        return std::abs (v) < 1.0 ? v - v * v * v / 3.0 : signOf (v) * (2.0 / 3.0);
    }

    inline float softCurveF (float v) noexcept
    {
        return std::abs (v) < 1.0f ? v - v * v * v / 3.0f : (v < 0.0f ? -2.0f / 3.0f : 2.0f / 3.0f);
    }

    // The offset that removes the bias's constant part, as the stage computes it (single precision).
    inline float biasOffsetF (int mode, float gain, float bias) noexcept
    {
        if (mode == tube || mode == air)
            return std::tanh (gain * bias);
        if (mode == fuzz)
            return -std::expm1 (-gain * bias);
        return 0.0f;
    }

    // ln cosh v without overflow: near zero as log1p(2 sinh^2(v/2)), which keeps its relative accuracy,
    // further out as |v| + log1p(exp(-2|v|)) - ln 2.
    inline double logCosh (double v) noexcept
    {
        const double a = std::abs (v);
        if (a < 1.0)
        {
            const double h = std::sinh (0.5 * a);
            return std::log1p (2.0 * h * h);
        }
        return a + std::log1p (std::exp (-2.0 * a)) - ln2;
    }
} // namespace detail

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
            c.offset = detail::biasOffsetF (mode, c.gain, c.bias);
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
            c.offset = detail::biasOffsetF (mode, c.gain, c.bias);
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

// The curve in double precision for the shaping itself. The curve's offset is used as given, except the one
// the stage computes from the gain and bias (in single precision): that one is computed again in double, so
// that the biased curves shape 0 to exactly 0 and the antiderivative's derivative is exactly the curve that is
// subtracted from.
struct PreciseCurve
{
    double gain = 1.0, bias = 0.0, offset = 0.0, scale = 1.0;
};

inline PreciseCurve precise (int mode, const Curve& c) noexcept
{
    PreciseCurve p { c.gain, c.bias, c.offset, c.scale };
    if (c.offset == detail::biasOffsetF (mode, c.gain, c.bias))
    {
        if (mode == tube || mode == air)
            p.offset = std::tanh (p.gain * p.bias);
        else if (mode == fuzz)
            p.offset = -std::expm1 (-p.gain * p.bias);
    }
    return p;
}

// The raw curve C(u) of a mode (before the offset and scale). A mode outside 0..8 is Tape.
inline double rawCurve (int mode, double u, const PreciseCurve& c) noexcept
{
    const double k = c.gain;
    switch (mode)
    {
        case tube:
        case air:         return std::tanh (k * (u + c.bias));
        case drive:       return detail::driveCurve (k * u);
        case fuzz:        return detail::fuzzCurve (u + c.bias, k);
        case console:
        {
            const double v = k * u;
            return std::abs (v) < detail::halfPi ? std::sin (v) : detail::signOf (v);
        }
        case soft:        return detail::softCurve (k * u);
        case hard:        return std::clamp (k * u, -1.0, 1.0);
        case tape:
        case transformer:
        default:          return std::tanh (k * u);
    }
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
    const double k = c.gain;
    const double b = c.bias;
    const double off = c.offset;
    double f;

    switch (mode)
    {
        case tube:
        case air:
            f = detail::logCosh (k * (x + b)) / k - x * off;
            break;
        case drive:
        {
            const double v = k * x;
            const double a = std::abs (v);
            double g;
            if (a < 1.0 / 3.0)
                g = v * v;
            else if (a < 2.0 / 3.0)
            {
                const double t = 2.0 - 3.0 * a;
                g = t * t * t / 27.0 - t / 3.0 + 11.0 / 27.0;
            }
            else
                g = a - 7.0 / 27.0;
            f = g / k;
            break;
        }
        case fuzz:
        {
            const double a = std::abs (x + b);
            f = std::expm1 (-k * a) / std::max (k, 1e-7) + a - x * off;
            break;
        }
        case console:
        {
            const double v = k * x;
            const double a = std::abs (v);
            double g;
            if (a < detail::halfPi)
            {
                const double h = std::sin (0.5 * v);
                g = 2.0 * h * h; // 1 - cos v without cancellation
            }
            else
                g = a - detail::halfPi + 1.0;
            f = g / k;
            break;
        }
        case soft:
        {
            const double v = k * x;
            const double a = std::abs (v);
            const double v2 = v * v;
            f = (a < 1.0 ? v2 / 2.0 - v2 * v2 / 12.0 : (2.0 / 3.0) * a - 0.25) / k;
            break;
        }
        case hard:
        {
            const double v = k * x;
            const double a = std::abs (v);
            f = (a < 1.0 ? v * v / 2.0 : a - 0.5) / k;
            break;
        }
        case tape:
        case transformer:
        default:
            f = detail::logCosh (k * x) / k;
            break;
    }
    return f * c.scale;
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
