#include "engine/OneShotEnv.h"
#include <algorithm>

namespace koband
{
float OneShotEnv::valueAt (double tMs, double endMs) const
{
    const double a = std::max ((double) attackMs, 0.0);
    const double d = std::max ((double) decayMs, 0.001);
    const float s = std::clamp (sustain, 0.0f, 1.0f);
    const double r = std::max ((double) releaseMs, 0.001);

    double shape = s;
    if (a > tMs)
    {
        shape = tMs / a;
    }
    else if (tMs < a + d)
    {
        const double x = (float) ((tMs - a) / d);
        const double rest = 1.0 - x;
        shape = s + (1.0 - s) * rest * rest * rest;
    }

    const double end = std::min (endMs, (double) lengthMs + r);
    double gate = (end - tMs) / r;
    gate = gate > 1.0 ? 1.0 : (gate > 0.0 ? gate : 0.0);

    return (float) (gate * shape);
}
} // namespace koband
