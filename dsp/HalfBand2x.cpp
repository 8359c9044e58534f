/*
 * Derives one set of allpass coefficients in the constructor and uses it for both directions. Even
 * entries belong to path a and odd ones to path b, so path b is run from coefficients + 1. The up
 * and down memories are separate, and samples must arrive in stream order until reset clears them.
 */
#include "dsp/HalfBand2x.h"
#include <cmath>

namespace tovra::fx
{
HalfBand2x::HalfBand2x() noexcept { design (coefficients); }

void HalfBand2x::design (float (&coefficients)[8], double) noexcept
{
    // Elliptic-function design of a 17th-order half-band with a transition band of 0.05.
    constexpr int n = 8;
    constexpr double order = 2 * n + 1;
    const double pi = 3.14159265358979323846;
    // For 0.05 this gives t near 0.854, k near 0.729 and q near 0.047, so the powers of q in the
    // series below vanish long before 30 terms.
    const double t = std::tan ((1.0 - 2.0 * 0.05) * pi / 4.0);
    const double k = t * t;
    const double s = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - s) / (1.0 + s);
    const double q = e + 2.0 * std::pow (e, 5) + 15.0 * std::pow (e, 9) + 150.0 * std::pow (e, 13);

    for (int i = 0; i < n; ++i)
    {
        const double m = i + 1;
        double num = 0.0;
        for (int j = 0; j < 30; ++j)
            num += ((j & 1) ? -1.0 : 1.0) * std::pow (q, (double) (j * (j + 1))) * std::sin ((2 * j + 1) * m * pi / order);
        num *= std::pow (q, 0.25);

        double den = 0.5;
        for (int j = 1; j < 30; ++j)
            den += ((j & 1) ? -1.0 : 1.0) * std::pow (q, (double) (j * j)) * std::cos (2 * j * m * pi / order);

        const double w = (num / den) * (num / den);
        const double x = std::sqrt ((1.0 - w * k) * (1.0 - w / k)) / (1.0 + w);
        coefficients[i] = (float) ((1.0 - x) / (1.0 + x));
    }
}

std::pair<float, float> HalfBand2x::upsample (float x) noexcept
{
    const float a = runPath (coefficients, upA, x);
    const float b = runPath (coefficients + 1, upB, x);
    return { a, b };
}

float HalfBand2x::downsample (float first, float second) noexcept
{
    const float a = runPath (coefficients, downA, first);
    const float b = runPath (coefficients + 1, downB, delayedSecond);
    // Saved only after path b has consumed the previous pair's second sample, which gives that
    // path its delay of one oversampled sample.
    delayedSecond = second;
    return 0.5f * (a + b);
}

void HalfBand2x::reset() noexcept
{
    for (auto* sections : { upA, upB, downA, downB })
        for (int i = 0; i < 4; ++i)
            sections[i] = {};
    delayedSecond = 0.0f;
}
} // namespace tovra::fx
