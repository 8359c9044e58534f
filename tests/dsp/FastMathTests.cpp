/*
 * Measures fast approximations of trigonometric, exponential and logarithmic functions against the
 * standard library and requires the SIMD lanes to equal the scalar results exactly. Each sweep
 * walks a table of cases, runs one vector of grid points at a time through both forms, and keeps
 * the largest error together with its input. The worst error is compared with the case's limit
 * once its grid is done. Single values that must come out exact are checked apart from the sweeps.
 */
#include <gtest/gtest.h>
#include "dsp/FastMath.h"
#include <cmath>
#include <functional>
#include <limits>

namespace
{
using koband::dsp::Float4;

// Distance in units in the last place of the float nearest the exact value.
double ulpsOff (float got, double exact)
{
    const float nearest = (float) exact;
    // The gap to the next float above, taken on the magnitude so that negative values work alike.
    // Around 1.0 it is 2^-23, so a result 2^-23 away from 1.0 counts as 1.
    const double ulp = std::nextafter (std::abs (nearest), std::numeric_limits<float>::infinity()) - std::abs (nearest);
    return std::abs ((double) got - exact) / std::max (ulp, (double) std::numeric_limits<float>::denorm_min());
}

struct Case
{
    const char* name;
    std::function<float (float)> scalar;
    std::function<Float4 (Float4)> lanes;
    std::function<double (double)> exact;
    double from, to;
    // Spaces the points by equal ratios, which needs both ends positive. From 1e-37 to 1e37 half
    // of them lie below 1; equal steps would put nearly all of them near the top.
    bool logarithmicGrid;
    double maxUlps;
    // Below this magnitude of the exact value the error is counted against this magnitude instead.
    double floor;
};

float toSin (float x) { return koband::dsp::fastSin (x); }
} // namespace

// Every function stays within a few units in the last place over its range, and the four lanes compute
// exactly what the scalar form computes.
TEST (FastMath, StaysWithinAFewUnitsInTheLastPlace)
{
    using namespace koband::dsp;
    const double pi = 3.14159265358979323846;
    // The tangent ranges stop at 0.49 pi, about 1.539, short of the pole at pi/2. Over the wide
    // log2 range, results below 0.01 are measured against 0.01; the row near one holds them to
    // their own size.
    const Case cases[] = {
        { "sin one turn", [] (float x) { return fastSin (x); }, [] (Float4 x) { return fastSin (x); },
          [] (double x) { return std::sin (x); }, -0.01, 2.0 * pi + 0.01, false, 2.0, 1e-2 },
        { "sin far out", [] (float x) { return fastSin (x); }, [] (Float4 x) { return fastSin (x); },
          [] (double x) { return std::sin (x); }, -3000.0, 3000.0, false, 3.0, 1e-2 },
        { "sin of a phase", [] (float x) { return fastSinOfPhase (x); }, [] (Float4 x) { return fastSinOfPhase (x); },
          [] (double x) { return std::sin (x); }, 0.0, 2.0 * pi + 1.0, false, 2.0, 1e-2 },
        { "tan", [] (float x) { return fastTan (x); }, [] (Float4 x) { return fastTan (x); },
          [] (double x) { return std::tan (x); }, -0.49 * pi, 0.49 * pi, false, 3.0, 1e-30 },
        { "one-pole coefficient", [] (float x) { return fastTanOverOnePlusTan (x); }, [] (Float4 x) { return fastTanOverOnePlusTan (x); },
          [] (double x) { return std::tan (x) / (1.0 + std::tan (x)); }, 0.0, 0.49 * pi, false, 3.0, 1e-30 },
        { "one-pole coefficient below pi/4", [] (float x) { return fastTanOverOnePlusTanBelowQuarterPi (x); },
          [] (Float4 x) { return fastTanOverOnePlusTanBelowQuarterPi (x); },
          [] (double x) { return std::tan (x) / (1.0 + std::tan (x)); }, 0.0, 0.25 * pi, false, 3.0, 1e-30 },
        { "exp2", [] (float x) { return fastExp2 (x); }, [] (Float4 x) { return fastExp2 (x); },
          [] (double x) { return std::exp2 (x); }, -125.0, 125.0, false, 1.5, 1e-30 },
        { "log2", [] (float x) { return fastLog2 (x); }, [] (Float4 x) { return fastLog2 (x); },
          [] (double x) { return std::log2 (x); }, 1e-37, 1e37, true, 3.0, 1e-2 },
        { "log2 near one", [] (float x) { return fastLog2 (x); }, [] (Float4 x) { return fastLog2 (x); },
          [] (double x) { return std::log2 (x); }, 0.5, 2.0, false, 3.0, 1e-30 },
        { "tanh", [] (float x) { return fastTanh (x); }, [] (Float4 x) { return fastTanh (x); },
          [] (double x) { return std::tanh (x); }, -12.0, 12.0, false, 2.5, 1e-30 },
    };

    // Must be a multiple of 4, or the last vector would run past the end of the range. Here the
    // last index is 399999, where t is exactly 1.
    constexpr int points = 400000;
    for (const auto& c : cases)
    {
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < points; i += 4)
        {
            float x[4];
            for (int k = 0; k < 4; ++k)
            {
                const double t = (double) (i + k) / (points - 1);
                x[k] = (float) (c.logarithmicGrid ? c.from * std::pow (c.to / c.from, t) : c.from + (c.to - c.from) * t);
            }
            const Float4 lanes = c.lanes (Float4::load (x));
            for (int k = 0; k < 4; ++k)
            {
                const float got = c.scalar (x[k]);
                // A NaN also fails here, which matters because the test for a new worst error
                // below is false for NaN and would pass over it.
                ASSERT_EQ (lanes[k], got) << c.name << " lane " << k << " at " << x[k];
                // The reference takes the input after its rounding to float, so that rounding is
                // not counted as an error of the function.
                const double exact = c.exact ((double) x[k]);
                // Near a zero of the function its own unit becomes tiny: at the float nearest pi
                // the sine is about -8.7e-8, with a unit of 7e-15. With a floor of 1e-2 the unit
                // is 1e-2 * 2^-24, about 6e-10, so an error of 1e-9 counts as about 1.7.
                const double off = std::abs (exact) < c.floor ? std::abs ((double) got - exact) / (c.floor * 0x1p-24)
                                                               : ulpsOff (got, exact);
                if (off > worst)
                {
                    worst = off;
                    worstAt = x[k];
                }
            }
        }
        EXPECT_LE (worst, c.maxUlps) << c.name << ", worst at " << worstAt;
        if (std::getenv ("PLINQ_FAST_MATH_PRINT") != nullptr)
            std::printf ("%-14s worst %.2f ulp at %g\n", c.name, worst, worstAt);
    }
}

// Exact comparisons where the sweep is looser: a sine row with limit 2 and floor 1e-2 would accept
// an error of about 1.2e-9 at zero. EXPECT_EQ does not tell -0 from +0.
TEST (FastMath, KeepsTheSignsAndFixedPoints)
{
    using namespace koband::dsp;
    EXPECT_EQ (fastSin (0.0f), 0.0f);
    EXPECT_EQ (fastTan (0.0f), 0.0f);
    EXPECT_EQ (fastTanh (0.0f), 0.0f);
    EXPECT_EQ (fastExp2 (0.0f), 1.0f);
    EXPECT_EQ (fastExp2 (10.0f), 1024.0f);
    EXPECT_EQ (fastLog2 (1.0f), 0.0f);
    EXPECT_EQ (fastLog2 (1024.0f), 10.0f);
    // Outside the swept range of -12 to 12. The true value is about 7e-44 short of 1, far less
    // than a float can show there.
    EXPECT_EQ (fastTanh (50.0f), 1.0f);
    EXPECT_EQ (fastTanh (-50.0f), -1.0f);
    EXPECT_EQ (fastLog2 (0.0f), -126.0f); // taken as the smallest normal float
    // 2^-1000 is far below the float range; the result stops at the smallest normal float instead
    // of reaching zero.
    EXPECT_EQ (fastExp2 (-1000.0f), 0x1p-126f);
    EXPECT_LT (fastTan (-0.3f), 0.0f);
    EXPECT_LT (toSin (-0.3f), 0.0f);
}

// The double forms against the long-double library functions, in units in the last place of a double; the two
// lanes compute exactly what the double form computes.
TEST (FastMath, DoubleFormsStayWithinAFewUnitsInTheLastPlace)
{
    using namespace koband::dsp;
    // There is no floor here, so an error counts in units of its own result even close to a zero.
    // The function pointers accept lambdas only while these capture nothing.
    struct DoubleCase
    {
        const char* name;
        double (*scalar) (double);
        Double2 (*lanes) (Double2);
        long double (*exact) (long double);
        double from, to, maxUlps;
    };
    // expm1 runs up to 700, where the result is about 1e304; a double overflows near 709.8. The
    // sine and cosine forms return both values through references, so each wrapper hands back one
    // of them.
    const DoubleCase cases[] = {
        { "expm1 small", [] (double x) { return fastExpm1 (x); }, [] (Double2 x) { return fastExpm1 (x); },
          [] (long double x) { return std::expm1 (x); }, -1.0, 1.0, 2.0 },
        { "expm1 wide", [] (double x) { return fastExpm1 (x); }, [] (Double2 x) { return fastExpm1 (x); },
          [] (long double x) { return std::expm1 (x); }, -100.0, 700.0, 2.0 },
        { "log1p", [] (double x) { return fastLog1p (x); }, [] (Double2 x) { return fastLog1p (x); },
          [] (long double x) { return std::log1p (x); }, -0.5, 1.0, 2.0 },
        { "log1p near zero", [] (double x) { return fastLog1p (x); }, [] (Double2 x) { return fastLog1p (x); },
          [] (long double x) { return std::log1p (x); }, -1e-6, 1e-6, 3.0 },
        { "sin of a phase", [] (double x) { double s, c; fastSinCosOfPhase (x, s, c); return s; },
          [] (Double2 x) { Double2 s, c; fastSinCosOfPhase (x, s, c); return s; },
          [] (long double x) { return std::sin (x); }, 0.001, 7.28, 2.0 },
        { "cos of a phase", [] (double x) { double s, c; fastSinCosOfPhase (x, s, c); return c; },
          [] (Double2 x) { Double2 s, c; fastSinCosOfPhase (x, s, c); return c; },
          [] (long double x) { return std::cos (x); }, 0.0, 7.28, 2.0 },
        { "sin below pi/4", [] (double x) { double s, c; fastSinCosBelowQuarterPi (x, s, c); return s; },
          [] (Double2 x) { Double2 s, c; fastSinCosBelowQuarterPi (x, s, c); return s; },
          [] (long double x) { return std::sin (x); }, -0.7853981633974483, 0.7853981633974483, 1.0 },
        { "cos below pi/4", [] (double x) { double s, c; fastSinCosBelowQuarterPi (x, s, c); return c; },
          [] (Double2 x) { Double2 s, c; fastSinCosBelowQuarterPi (x, s, c); return c; },
          [] (long double x) { return std::cos (x); }, -0.7853981633974483, 0.7853981633974483, 1.5 },
    };
    constexpr int points = 200000;
    for (const auto& c : cases)
    {
        double worst = 0.0, worstAt = 0.0;
        for (int i = 0; i < points; i += 2)
        {
            double x[2];
            for (int k = 0; k < 2; ++k)
                x[k] = c.from + (c.to - c.from) * (double) (i + k) / (points - 1);
            const Double2 lanes = c.lanes (Double2::load (x));
            for (int k = 0; k < 2; ++k)
            {
                const double got = c.scalar (x[k]);
                ASSERT_EQ (lanes[k], got) << c.name << " lane " << k << " at " << x[k];
                const long double exact = c.exact ((long double) x[k]);
                const double nearest = (double) exact;
                const double ulp = std::nextafter (std::abs (nearest), std::numeric_limits<double>::infinity()) - std::abs (nearest);
                // Subtracting in long double keeps the part of the exact value below a double's
                // last place, where the platform's long double is wider.
                const double off = (double) (std::fabs ((long double) got - exact) / (long double) ulp);
                if (off > worst)
                {
                    worst = off;
                    worstAt = x[k];
                }
            }
        }
        EXPECT_LE (worst, c.maxUlps) << c.name << ", worst at " << worstAt;
        if (std::getenv ("PLINQ_FAST_MATH_PRINT") != nullptr)
            std::printf ("%-16s worst %.2f ulp at %g\n", c.name, worst, worstAt);
    }
    // The sweeps do not land on zero: from -1 to 1, the even number of points leaves it midway
    // between two of them.
    EXPECT_EQ (fastExpm1 (0.0), 0.0);
    EXPECT_EQ (fastExpm1 (-1000.0), -1.0);
    EXPECT_EQ (fastLog1p (0.0), 0.0);
}
