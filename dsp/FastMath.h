#pragma once

#include "dsp/Simd.h"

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
T fastSin (T x) noexcept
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

// tan x for |x| < pi/2; accurate to a few units in the last place for |x| up to 0.49 pi, where the
// tangent's own sensitivity to the argument's rounding starts to dominate.
template <typename T>
T fastTan (T x) noexcept
{
    // Above pi/4 the tangent is the cotangent of pi/2 - |x|, computed exactly from a two-part pi/2.
    const T a = abs (x);
    const auto upper = a > T (0.78539816f);
    const T r = select (upper, (T (1.5703125f) - a) + T (4.8382679e-4f), a);
    const T r2 = r * r;
    const T s = r + r * r2 * (T (-1.0f / 6.0f) + r2 * (T (1.0f / 120.0f) + r2 * (T (-1.0f / 5040.0f)
                    + r2 * (T (1.0f / 362880.0f) + r2 * T (-1.0f / 39916800.0f)))));
    const T c = T (1.0f) + r2 * (T (-0.5f) + r2 * (T (1.0f / 24.0f) + r2 * (T (-1.0f / 720.0f)
                    + r2 * (T (1.0f / 40320.0f) + r2 * (T (-1.0f / 3628800.0f) + r2 * T (1.0f / 479001600.0f))))));
    const T t = select (upper, c, s) / select (upper, s, c);
    return select (x < T (0.0f), T (0.0f) - t, t);
}

// 2^x for -126 <= x <= 126 (clamped to that range).
template <typename T>
T fastExp2 (T x) noexcept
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
T fastLog2 (T x) noexcept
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
T fastTanh (T x) noexcept
{
    const T a = min (abs (x), T (10.0f));
    // Near zero the series; further out (e^2a - 1) / (e^2a + 1), which no longer cancels there.
    const T x2 = x * x;
    const T series = x + x * x2 * (T (-1.0f / 3.0f) + x2 * (T (2.0f / 15.0f) + x2 * (T (-17.0f / 315.0f)
                         + x2 * (T (62.0f / 2835.0f) + x2 * (T (-1382.0f / 155925.0f) + x2 * (T (21844.0f / 6081075.0f)
                         + x2 * (T (-929569.0f / 638512875.0f) + x2 * T (6404582.0f / 10854718875.0f))))))));
    const T e = fastExp2 (a * T (2.88539008178f)) - T (1.0f);
    const T far = e / (e + T (2.0f));
    return select (a < T (0.6f), series, select (x < T (0.0f), T (0.0f) - far, far));
}
} // namespace koband::dsp
