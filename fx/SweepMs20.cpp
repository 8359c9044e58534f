/*
 * Turns a cutoff into one-pole and loop coefficients: a tangent of 1 gives g 1 / 2, oneMinusG 1 /
 * 2 and loopNorm 1 / (1 - k / 4).
 */
#include "fx/SweepMs20.h"
#include <algorithm>
#include <cmath>

namespace orlam::fx
{
Sweep::Ms20Tuning Sweep::Ms20Tuning::make (double sampleRate, float cutoffHz, float k) noexcept
{
    const double fc = std::min (std::max ((double) cutoffHz, 5.0), 0.45 * sampleRate);
    const auto t = static_cast<float> (std::tan (3.141592653589793 * fc / sampleRate));
    Ms20Tuning tuning;
    tuning.g = t / (1.0f + t);
    tuning.oneMinusG = 1.0f - tuning.g;
    tuning.loopNorm = 1.0f / (1.0f - k * tuning.g * tuning.oneMinusG);
    return tuning;
}
} // namespace orlam::fx
