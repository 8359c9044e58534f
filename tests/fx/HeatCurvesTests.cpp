#include <gtest/gtest.h>
#include "fx/SaturationDsp.h"
#include "HeatSculptSpaceSignals.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <vector>

using namespace orlam::fx;
using Ld = long double;

namespace
{
// Independent long-double model of the shaped curves, written from their definitions.
Ld rawRef (int mode, Ld u, const heat::Curve& c)
{
    const Ld k = c.gain, b = c.bias;
    auto sgn = [] (Ld v) { return v < 0 ? Ld (-1) : Ld (1); };
    switch (mode)
    {
        case heat::tube:
        case heat::air: return std::tanh (k * (u + b));
        case heat::drive:
        {
            const Ld v = k * u, a = std::fabs (v);
            if (a < Ld (1) / 3) return 2 * v;
            if (a < Ld (2) / 3) { const Ld t = 2 - 3 * a; return sgn (v) * (3 - t * t) / 3; }
            return sgn (v);
        }
        case heat::fuzz: { const Ld a = u + b; return sgn (a) * (1 - std::exp (-k * std::fabs (a))); }
        case heat::console:
        {
            const Ld v = k * u;
            return std::fabs (v) < 1.57079632679489661923L ? std::sin (v) : sgn (v);
        }
        case heat::soft: { const Ld v = k * u; return std::fabs (v) < 1 ? v - v * v * v / 3 : sgn (v) * 2 / 3; }
        case heat::hard: { const Ld v = k * u; return v < -1 ? Ld (-1) : v > 1 ? Ld (1) : v; }
        default: return std::tanh (k * u);
    }
}

Ld offsetRef (int mode, const heat::Curve& c)
{
    return rawRef (mode, 0, c); // the offset makes the shaped value of 0 vanish
}

Ld shapedRef (int mode, Ld u, const heat::Curve& c) { return (rawRef (mode, u, c) - offsetRef (mode, c)) * (Ld) c.scale; }

// Mean of the shaped curve over [p, u] by composite Gauss-Legendre quadrature, split at the curve's kinks.
Ld meanRef (int mode, Ld p, Ld u, const heat::Curve& c)
{
    static const Ld nodes[4] = { 0.1834346424956498049L, 0.5255324099163289858L, 0.7966664774136267396L, 0.9602898564975362317L };
    static const Ld weights[4] = { 0.3626837833783619830L, 0.3137066458778872873L, 0.2223810344533744706L, 0.1012285362903762591L };
    const Ld lo = std::min (p, u), hi = std::max (p, u);
    std::vector<Ld> cuts { lo, hi };
    const Ld k = c.gain;
    for (Ld knee : { Ld (1) / 3, Ld (2) / 3, Ld (1), 1.57079632679489661923L })
        for (Ld s : { Ld (-1), Ld (1) })
            cuts.push_back (s * knee / k);
    cuts.push_back (-(Ld) c.bias);
    std::sort (cuts.begin(), cuts.end());

    Ld integral = 0;
    for (size_t i = 0; i + 1 < cuts.size(); ++i)
    {
        const Ld a = std::max (cuts[i], lo), b = std::min (cuts[i + 1], hi);
        if (b <= a)
            continue;
        const int pieces = 64;
        const Ld h = (b - a) / pieces;
        for (int j = 0; j < pieces; ++j)
        {
            const Ld mid = a + (j + Ld (0.5)) * h, half = h / 2;
            for (int q = 0; q < 4; ++q)
                integral += weights[q] * half * (shapedRef (mode, mid - nodes[q] * half, c) + shapedRef (mode, mid + nodes[q] * half, c));
        }
    }
    return integral / (hi - lo);
}

Ld antiAliasedRef (int mode, float u, float p, float e, const heat::Curve& c)
{
    const Ld y0 = shapedRef (mode, u, c);
    if (e <= heat::minBlendDrive)
        return y0;
    return y0 + (meanRef (mode, p, u, c) - y0) * (Ld) e;
}
} // namespace

// The anti-aliased shaping against a long-double reference over all modes and drives. Close successive
// samples are the hard case: in single precision the quotient (F(u) - F(p)) / (u - p) was off by up to
// about -47 dBFS there.
TEST (HeatCurves, AntiAliasedShapingMatchesLongDoubleReference)
{
    const uint32_t seed = hss::seedFromEnvironment();
    std::cout << "HeatCurves seed (PLINQ_SEED): " << seed << std::endl;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> input (-2.0f, 2.0f);
    std::uniform_real_distribution<float> logStep (std::log (1.2e-5f), std::log (0.5f));

    struct Pair { float u, p; };
    std::vector<Pair> pairs = { { 0.3f, 0.300015f }, { -0.7f, -0.70002f }, { 0.05f, 0.050011f }, { 1.2f, 1.19998f },
                                { 0.0f, 0.0000125f }, { 0.9f, -0.9f } };
    for (int i = 0; i < 300; ++i)
    {
        const float u = input (rng);
        const float step = std::exp (logStep (rng)) * (rng() % 2 ? 1.0f : -1.0f);
        const float p = u + step;
        if (std::abs ((double) u - (double) p) > 1.1e-5)
            pairs.push_back ({ u, p });
    }

    double worst = 0.0;
    for (int mode = 0; mode < heat::numModes; ++mode)
        for (float e : { 0.0f, 0.001f, 0.2f, 0.5f, 0.85f, 1.0f })
        {
            const auto curve = heat::curveFor (mode, e);
            for (const auto& pr : pairs)
            {
                const Ld ref = antiAliasedRef (mode, pr.u, pr.p, e, curve);
                const float y = heat::shapeAntiAliased (mode, pr.u, pr.p, e, curve);
                const double err = (double) std::fabs ((Ld) y - ref);
                worst = std::max (worst, err);
                // Float output rounding plus a margin: far below -120 dBFS.
                ASSERT_LE (err, 1e-6 + 2e-7 * (double) std::fabs (ref))
                    << "mode " << mode << " e " << e << " u " << pr.u << " p " << pr.p << " seed " << seed;
            }
        }
    std::cout << "worst absolute error: " << worst << std::endl;
}

// At low drive the Fuzz curve 1 - exp(-k a) has k near 0.0002; written in single precision it kept only a
// few bits, an error above a -60 dBFS signal. Quiet inputs must keep their relative accuracy.
TEST (HeatCurves, FuzzKeepsQuietSignalsAccurateAtLowDrive)
{
    for (float e : { 0.0f, 0.00005f, 0.0002f, 0.01f })
    {
        const auto curve = heat::curveFor (heat::fuzz, e);
        for (float u : { 1e-3f, -1e-3f, 1e-4f, 3e-5f, 0.02f })
        {
            const Ld ref = antiAliasedRef (heat::fuzz, u, u * 0.5f, e, curve);
            const float y = heat::shapeAntiAliased (heat::fuzz, u, u * 0.5f, e, curve);
            EXPECT_LE (std::fabs ((Ld) y - ref), 1e-5L * std::fabs (ref)) << "e " << e << " u " << u;
        }
    }
    // At e = 0 Fuzz is near linear with unity slope around zero.
    const float y = heat::shapeAntiAliased (heat::fuzz, 1e-3f, 0.0f, 0.0f, heat::curveFor (heat::fuzz, 0.0f));
    EXPECT_NEAR (y, 1e-3f, 1e-6f);
}

TEST (HeatCurves, AntiderivativeQuotientEqualsMidpointForCloseInputs)
{
    for (int mode = 0; mode < heat::numModes; ++mode)
        for (float e : { 0.01f, 0.5f, 1.0f })
        {
            const auto c = heat::precise (mode, heat::curveFor (mode, e));
            for (double u : { -1.3, -0.4, 0.0, 0.17, 0.8 })
            {
                const double p = u + 2e-5;
                const double q = (heat::antiderivative (mode, u, c) - heat::antiderivative (mode, p, c)) / (u - p);
                EXPECT_NEAR (q, heat::shaped (mode, 0.5 * (u + p), c), 1e-8) << "mode " << mode << " e " << e << " u " << u;
            }
        }
}

TEST (HeatCurves, ValuesAtTheEndsOfTheDriveRange)
{
    auto shapeAt = [] (int mode, float e, float u) { return heat::shapeAntiAliased (mode, u, u, e, heat::curveFor (mode, e)); };

    // Near-linear at e = 0, with fixed ceilings for Drive and Hard.
    EXPECT_NEAR (shapeAt (heat::tape, 0.0f, 0.1f), 0.1f, 0.0001f);
    EXPECT_FLOAT_EQ (shapeAt (heat::hard, 0.0f, 1.5f), 1.0f);
    EXPECT_FLOAT_EQ (shapeAt (heat::drive, 0.0f, 10.0f), 1.5f);

    // Hard at full drive is clamp(12 u, -1, 1) * 0.5, also through the antiderivative path.
    for (float u = -3.0f; u <= 3.0f; u += 0.0137f)
    {
        const auto c = heat::curveFor (heat::hard, 1.0f);
        EXPECT_LE (std::abs (heat::shapeAntiAliased (heat::hard, u, u - 0.3f, 1.0f, c)), 0.5f);
    }

    // The biased curves shape 0 to exactly 0 and are strongly asymmetric at full drive.
    for (int mode : { (int) heat::tube, (int) heat::air, (int) heat::fuzz })
        for (float e : { 0.0f, 0.3f, 1.0f })
            EXPECT_EQ (shapeAt (mode, e, 0.0f), 0.0f) << mode << " " << e;
    EXPECT_NEAR (shapeAt (heat::tube, 1.0f, 1.0f), 0.18f, 0.01f);
    EXPECT_NEAR (shapeAt (heat::tube, 1.0f, -1.0f), -1.11f, 0.01f);
    EXPECT_NEAR (shapeAt (heat::air, 1.0f, 1.0f), 0.07f, 0.01f);
    EXPECT_NEAR (shapeAt (heat::air, 1.0f, -1.0f), -0.97f, 0.01f);
}

TEST (HeatCurves, ShapeIntegralTreatsUnknownModesAsTape)
{
    const auto c = heat::curveFor (heat::tape, 0.6f);
    for (float x : { -2.0f, -0.1f, 0.0f, 0.7f })
    {
        EXPECT_EQ (SaturationDsp::shapeIntegral (42, x, c), SaturationDsp::shapeIntegral (heat::tape, x, c));
        EXPECT_EQ (SaturationDsp::shapeIntegral (-3, x, c), SaturationDsp::shapeIntegral (heat::tape, x, c));
    }
}

TEST (HeatCurves, ShapeIntegralTakesTheOffsetFromTheCurve)
{
    // The biased curves' antiderivatives subtract x times the curve's own offset: ln cosh(k (x + b)) / k - x c
    // for Tube and Air, expm1(-k |x + b|) / k + |x + b| - x c for Fuzz, all times the scale. An offset other
    // than the one the stage computes must be honoured, not computed again from the gain and bias.
    for (int mode : { (int) heat::tube, (int) heat::air, (int) heat::fuzz })
        for (float offset : { 0.1f, -0.05f, 0.0f })
            for (float x : { -0.7f, 0.1f, 0.45f })
            {
                auto c = heat::curveFor (mode, 0.6f);
                ASSERT_NE (c.offset, offset);
                c.offset = offset;
                const Ld k = c.gain, b = c.bias, s = c.scale, a = std::fabs ((Ld) x + b);
                const Ld expected = mode == heat::fuzz ? (std::expm1 (-k * a) / k + a - (Ld) x * offset) * s
                                                       : (std::log (std::cosh (k * ((Ld) x + b))) / k - (Ld) x * offset) * s;
                EXPECT_NEAR (SaturationDsp::shapeIntegral (mode, x, c), (double) expected, 1e-6 * std::max (1.0, std::abs ((double) expected)))
                    << "mode " << mode << " offset " << offset << " x " << x;
            }

    // The stage's own curves keep their exact zero at zero.
    for (int mode : { (int) heat::tube, (int) heat::air, (int) heat::fuzz })
        EXPECT_EQ (heat::shapeAntiAliased (mode, 0.0f, 0.0f, 0.7f, heat::curveFor (mode, 0.7f)), 0.0f) << mode;
}
