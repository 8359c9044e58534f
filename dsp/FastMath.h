#pragma once

#include "dsp/Simd.h"

#if defined(__GNUC__) || defined(__clang__)
 #define KOBAND_DSP_INLINE inline __attribute__ ((always_inline))
#else
 #define KOBAND_DSP_INLINE inline
#endif

namespace koband::dsp
{
// Single-precision sine, tangent, base-2 exponential and logarithm and hyperbolic tangent for the audio
// loops, each within a few units in the last place of the exact value over the range given (the tests hold
// them to it), so that a loop that used the C library's functions keeps its sound to floating-point
// rounding. They are branch-free templates: T is float, or Float4 to run four lanes at once with exactly
// the per-lane results of the float version.
//
// Each reduces its argument exactly (Cody-Waite splits of pi, integer exponents) and then evaluates a
// Taylor polynomial whose truncation error lies far below single precision on the reduced range.

// sin x for |x| < 3000.
template <typename T>
KOBAND_DSP_INLINE T fastSin (T x) noexcept
{
    // x = q pi + r with |r| <= pi/2 (a little more where q rounds differently); sin x = (-1)^q sin r.
    const auto q = truncate (x * T (0.31830988618f) + T (1024.5f)) - 1024;
    const T qf = toFloat (q);
    T r = x - qf * T (3.140625f);
    r = r - qf * T (9.67502593994140625e-4f);
    r = r - qf * T (1.509957990978376432e-7f);
    const T r2 = r * r;
    const T p = r + r * r2 * (T (-1.0f / 6.0f) + r2 * (T (1.0f / 120.0f) + r2 * (T (-1.0f / 5040.0f)
                    + r2 * (T (1.0f / 362880.0f) + r2 * (T (-1.0f / 39916800.0f) + r2 * T (1.0f / 6227020800.0f))))));
    return asFloat (asInt (p) ^ shiftLeft<31> (q)); // the sign flipped for odd q
}

// sin x for a phase within one turn, 0 <= x <= 2 pi + 1: fastSin's polynomial after a shorter reduction
// (at most two half turns to take off, each exactly).
template <typename T>
KOBAND_DSP_INLINE T fastSinOfPhase (T x) noexcept
{
    // x = q pi + r with q the nearest of 0, 1, 2 (a little off where it rounds the other way, which the
    // polynomial absorbs); q times the first part of pi is exact and so is x less it, within a factor of two.
    const auto q = truncate (x * T (0.31830988618f) + T (0.5f));
    const T qf = toFloat (q);
    const T r = (x - qf * T (3.14159274101257324f)) - qf * T (-8.74227800037248405e-8f);
    const T r2 = r * r;
    const T p = r + r * r2 * (T (-1.0f / 6.0f) + r2 * (T (1.0f / 120.0f) + r2 * (T (-1.0f / 5040.0f)
                    + r2 * (T (1.0f / 362880.0f) + r2 * (T (-1.0f / 39916800.0f) + r2 * T (1.0f / 6227020800.0f))))));
    return asFloat (asInt (p) ^ shiftLeft<31> (q)); // the sign flipped for odd q
}

namespace detail
{
    // The sine s and cosine c of 0 <= r <= pi/4 from their Taylor series.
    template <typename T>
    KOBAND_DSP_INLINE void quarterSinCos (T r, T& s, T& c) noexcept
    {
        const T r2 = r * r;
        s = r + r * r2 * (T (-1.0f / 6.0f) + r2 * (T (1.0f / 120.0f) + r2 * (T (-1.0f / 5040.0f)
                + r2 * (T (1.0f / 362880.0f) + r2 * T (-1.0f / 39916800.0f)))));
        c = T (1.0f) + r2 * (T (-0.5f) + r2 * (T (1.0f / 24.0f) + r2 * (T (-1.0f / 720.0f)
                + r2 * (T (1.0f / 40320.0f) + r2 * (T (-1.0f / 3628800.0f) + r2 * T (1.0f / 479001600.0f))))));
    }

    // For 0 <= a < pi/2: upper = a > pi/4, and the sine s and cosine c of the reduced angle r (a itself, or
    // pi/2 - a above pi/4, computed exactly from a two-part pi/2).
    template <typename T>
    KOBAND_DSP_INLINE void octantSinCos (T a, T& s, T& c, decltype (a > a)& upper) noexcept
    {
        upper = a > T (0.78539816f);
        quarterSinCos (select (upper, (T (1.5703125f) - a) + T (4.8382679e-4f), a), s, c);
    }
} // namespace detail

// tan x for |x| < pi/2; accurate to a few units in the last place for |x| up to 0.49 pi, where the
// tangent's own sensitivity to the argument's rounding starts to dominate.
template <typename T>
KOBAND_DSP_INLINE T fastTan (T x) noexcept
{
    // Above pi/4 the tangent is the cotangent of pi/2 - |x|.
    T s, c;
    decltype (x > x) upper;
    detail::octantSinCos (abs (x), s, c, upper);
    const T t = select (upper, c, s) / select (upper, s, c);
    return select (x < T (0.0f), T (0.0f) - t, t);
}

// tan x / (1 + tan x) for 0 <= x < pi/2 (the coefficient g / (1 + g) of a one-pole filter with g = tan x):
// s / (s + c) below pi/4 and c / (c + s) above, so one division serves.
template <typename T>
KOBAND_DSP_INLINE T fastTanOverOnePlusTan (T x) noexcept
{
    T s, c;
    decltype (x > x) upper;
    detail::octantSinCos (x, s, c, upper);
    return select (upper, c, s) / (s + c);
}

// The same for 0 <= x <= pi/4 (the same values), without the reduction above pi/4.
template <typename T>
KOBAND_DSP_INLINE T fastTanOverOnePlusTanBelowQuarterPi (T x) noexcept
{
    T s, c;
    detail::quarterSinCos (x, s, c);
    return s / (s + c);
}

// 2^x for -126 <= x <= 126 (clamped to that range).
template <typename T>
KOBAND_DSP_INLINE T fastExp2 (T x) noexcept
{
    x = min (max (x, T (-126.0f)), T (126.0f));
    const auto n = truncate (x + T (127.5f)) - 127; // nearest integer
    const T g = (x - toFloat (n)) * T (0.69314718056f);
    const T p = T (1.0f) + g * (T (1.0f) + g * (T (0.5f) + g * (T (1.0f / 6.0f) + g * (T (1.0f / 24.0f)
                    + g * (T (1.0f / 120.0f) + g * (T (1.0f / 720.0f) + g * T (1.0f / 5040.0f)))))));
    return p * asFloat (shiftLeft<23> (n + 127));
}

// log2 x for positive normal x (smaller values are taken as the smallest normal float).
template <typename T>
KOBAND_DSP_INLINE T fastLog2 (T x) noexcept
{
    const auto bits = asInt (max (x, T (1.17549435e-38f)));
    // x = 2^e m with m in [sqrt 1/2, sqrt 2).
    T m = asFloat ((bits & 0x007fffff) | 0x3f800000);
    T e = toFloat (shiftRight<23> (bits) - 127);
    const auto upper = m > T (1.41421356f);
    m = select (upper, m * T (0.5f), m);
    e = e + select (upper, T (1.0f), T (0.0f));
    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172.
    const T s = (m - T (1.0f)) / (m + T (1.0f));
    const T s2 = s * s;
    const T twoS = s + s;
    const T tail = twoS * s2 * (T (1.0f / 3.0f) + s2 * (T (1.0f / 5.0f) + s2 * (T (1.0f / 7.0f) + s2 * T (1.0f / 9.0f))));
    // ln m / ln 2, with 1 / ln 2 split in two parts for a little more accuracy.
    return e + (twoS * T (1.4423828125f) + (tail * T (1.44269504089f) + twoS * T (3.1222839e-4f)));
}

// tanh x for every x.
template <typename T>
KOBAND_DSP_INLINE T fastTanh (T x) noexcept
{
    // tanh |x| = m / (m + 2) with m = e^2|x| - 1 = 2^n q + (2^n - 1), where q = e^g - 1 and g = 2|x| - n ln 2
    // (n the nearest integer to 2|x| / ln 2). For n = 0 (|x| below 0.17) m is q itself, so the relative
    // accuracy holds near zero.
    const T a = min (abs (x), T (10.0f));
    const T y = a * T (2.88539008178f);
    const auto n = truncate (y + T (0.5f));
    const T nf = toFloat (n);
    const T g = ((a + a) - nf * T (0.693145751953125f)) - nf * T (1.428606765330187e-6f); // exact for n = 0
    // e^g - 1 by its series, grouped in pairs (Estrin's scheme) so that its terms do not wait on each other:
    // this sits in the feedback loops of the filters that saturate.
    // The leading term g stays exact, so small arguments keep their accuracy.
    const T g2 = g * g;
    const T g4 = g2 * g2;
    const T q = g + g2 * ((T (0.5f) + g * T (1.0f / 6.0f)) + g2 * (T (1.0f / 24.0f) + g * T (1.0f / 120.0f))
                          + g4 * (T (1.0f / 720.0f) + g * T (1.0f / 5040.0f)));
    const T scale = asFloat (shiftLeft<23> (n + 127));
    const T m = scale * q + (scale - T (1.0f)); // both products exact: one rounding

    const T t = m / (m + T (2.0f));
    return asFloat (asInt (t) | (asInt (x) & asInt (T (-0.0f)))); // t >= 0 with the sign of x
}

// Double precision, for the few loops whose arithmetic must stay in double (T is double or Double2, the two
// lanes computing exactly what the double form computes). Both stay within a few units in the last place.

// e^x - 1 for -100 <= x <= 700 (clamped to that range).
template <typename T>
KOBAND_DSP_INLINE T fastExpm1 (T x) noexcept
{
    x = min (max (x, T (-100.0)), T (700.0));
    // x = n ln 2 + r with n the nearest integer to x / ln 2 (rounded by adding 1.5 * 2^52) and |r| <= ln2 / 2;
    // the first part of ln 2 has trailing zeros, so n times it is exact.
    const T magic (6755399441055744.0);
    const T rounded = x * T (1.4426950408889634) + magic;
    const T n = rounded - magic;
    const T r = (x - n * T (6.93147180369123816490e-01)) - n * T (1.90821492927058770002e-10);
    // e^r - 1 by its series to r^13 (the next term lies below 1e-17 of the sum).
    const T p = r + r * r * (T (1.0 / 2.0) + r * (T (1.0 / 6.0) + r * (T (1.0 / 24.0) + r * (T (1.0 / 120.0)
                + r * (T (1.0 / 720.0) + r * (T (1.0 / 5040.0) + r * (T (1.0 / 40320.0) + r * (T (1.0 / 362880.0)
                + r * (T (1.0 / 3628800.0) + r * (T (1.0 / 39916800.0) + r * (T (1.0 / 479001600.0)
                + r * T (1.0 / 6227020800.0))))))))))));
    // e^x - 1 = 2^n (e^r - 1) + (2^n - 1): the product and the difference exact, one rounding in the sum.
    const T scale = powerOfTwoFromRounded (rounded);
    return scale * p + (scale - T (1.0));
}

// ln (1 + x) for -0.5 <= x <= 1.
template <typename T>
KOBAND_DSP_INLINE T fastLog1p (T x) noexcept
{
    const T w = T (1.0) + x;
    // The rounding error of 1 + x (w - 1 is exact for w in [0.5, 2]); ln w + c / w, with c / w taken as c,
    // which differs by less than the rounding of the result.
    const T c = x - (w - T (1.0));
    // w = 2^e m with m within [sqrt 1/2, sqrt 2]: ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.172.
    const auto high = w > T (1.4142135623730951);
    const auto low = w < T (0.70710678118654752);
    const T m = select (high, w * T (0.5), select (low, w * T (2.0), w));
    const T e = select (high, T (1.0), select (low, T (-1.0), T (0.0)));
    const T s = (m - T (1.0)) / (m + T (1.0));
    const T s2 = s * s;
    const T twoS = s + s;
    const T tail = twoS * s2 * (T (1.0 / 3.0) + s2 * (T (1.0 / 5.0) + s2 * (T (1.0 / 7.0) + s2 * (T (1.0 / 9.0)
                   + s2 * (T (1.0 / 11.0) + s2 * (T (1.0 / 13.0) + s2 * (T (1.0 / 15.0) + s2 * (T (1.0 / 17.0)
                   + s2 * (T (1.0 / 19.0) + s2 * T (1.0 / 21.0))))))))));
    // e ln 2 in two parts, the first exact for the e used here.
    return e * T (6.93147180369123816490e-01) + (twoS + (tail + (c + e * T (1.90821492927058770002e-10))));
}

// sin x and cos x for |x| <= pi/4 in double precision, by their series alone: sine to x^17, cosine to x^18 (the
// next terms lie below a tenth of a unit in the last place at pi/4). A caller that uses only one of the two
// leaves the other for the compiler to drop.
template <typename T>
KOBAND_DSP_INLINE void fastSinCosBelowQuarterPi (T x, T& s, T& c) noexcept
{
    const T x2 = x * x;
    s = x + x * x2 * (T (-1.0 / 6.0) + x2 * (T (1.0 / 120.0) + x2 * (T (-1.0 / 5040.0) + x2 * (T (1.0 / 362880.0)
        + x2 * (T (-1.0 / 39916800.0) + x2 * (T (1.0 / 6227020800.0) + x2 * (T (-1.0 / 1307674368000.0)
        + x2 * T (1.0 / 355687428096000.0))))))));
    c = T (1.0) + x2 * (T (-0.5) + x2 * (T (1.0 / 24.0) + x2 * (T (-1.0 / 720.0) + x2 * (T (1.0 / 40320.0)
        + x2 * (T (-1.0 / 3628800.0) + x2 * (T (1.0 / 479001600.0) + x2 * (T (-1.0 / 87178291200.0)
        + x2 * (T (1.0 / 20922789888000.0) + x2 * T (-1.0 / 6402373705728000.0)))))))));
}

// sin x and cos x for a phase within a turn, 0 <= x <= 2 pi + 1, in double precision: x less the nearest
// whole number of quarter turns (in two parts, so within about 1e-20), the series of both on the remaining
// eighth of a turn, then the quarter's swap and signs.
template <typename T>
KOBAND_DSP_INLINE void fastSinCosOfPhase (T x, T& s, T& c) noexcept
{
    const T magic (6755399441055744.0);
    const T n = (x * T (0.63661977236758134308) + magic) - magic;
    const T r = (x - n * T (1.57079632673412561417e+00)) - n * T (6.07710050650619224932e-11);
    const T r2 = r * r;
    const T sr = r + r * r2 * (T (-1.0 / 6.0) + r2 * (T (1.0 / 120.0) + r2 * (T (-1.0 / 5040.0) + r2 * (T (1.0 / 362880.0)
                 + r2 * (T (-1.0 / 39916800.0) + r2 * (T (1.0 / 6227020800.0) + r2 * (T (-1.0 / 1307674368000.0)
                 + r2 * T (1.0 / 355687428096000.0))))))));
    const T cr = T (1.0) + r2 * (T (-0.5) + r2 * (T (1.0 / 24.0) + r2 * (T (-1.0 / 720.0) + r2 * (T (1.0 / 40320.0)
                 + r2 * (T (-1.0 / 3628800.0) + r2 * (T (1.0 / 479001600.0) + r2 * (T (-1.0 / 87178291200.0)
                 + r2 * T (1.0 / 20922789888000.0))))))));
    // Quarter n (0 to 5): sin is sr, cr, -sr, -cr, sr, cr and cos is cr, -sr, -cr, sr, cr, -sr.
    const auto one = (n == T (1.0)) | (n == T (5.0)), two = n == T (2.0), three = n == T (3.0);
    const T swappedS = select (one | three, cr, sr), swappedC = select (one | three, sr, cr);
    s = select (two | three, T (0.0) - swappedS, swappedS);
    c = select (one | two, T (0.0) - swappedC, swappedC);
}
} // namespace koband::dsp
