/*
 * Turns the envelope's settings into corner times and reciprocals once, then evaluates a level
 * from them: attack, decay or hold, multiplied by a release gate.
 */
#include "engine/OneShotEnv.h"
#include <algorithm>

namespace koband
{
OneShotEnv::Curve OneShotEnv::curve (double endMs) const noexcept
{
    const double a = std::max ((double) attackMs, 0.0);
    // The floor of 0.001 ms keeps the reciprocals finite when decay or release is 0.
    const double d = std::max ((double) decayMs, 0.001);
    const double r = std::max ((double) releaseMs, 0.001);
    return { a,
             (double) std::clamp (sustain, 0.0f, 1.0f),
             a + d,
             std::min (endMs, (double) lengthMs + r),
             a > 0.0 ? 1.0 / a : 0.0,
             1.0 / d,
             1.0 / r };
}

float OneShotEnv::Curve::at (double tMs) const noexcept
{
    double shape = sustain;
    if (attack > tMs)
    {
        shape = tMs * perAttack;
    }
    else if (tMs < decayEnd)
    {
        // With sustain 0.5, halfway through the decay gives 0.5 + 0.5 * 0.125 = 0.5625.
        const double x = (float) ((tMs - attack) * perDecay);
        const double rest = 1.0 - x;
        shape = sustain + (1.0 - sustain) * rest * rest * rest;
    }

    // With end 3030 and a 30 ms release, 3015 ms gives 0.5.
    double gate = (end - tMs) * perRelease;
    gate = gate > 1.0 ? 1.0 : (gate > 0.0 ? gate : 0.0);

    return (float) (gate * shape);
}
} // namespace koband
