/*
 * Follows a stereo signal's peak and mean square sample by sample in plain members, then publishes
 * one set of atomics per block; prepare and process share those plain members, so they must not
 * run concurrently.
 */
#include "engine/LevelMeter.h"
#include <cmath>
#include <initializer_list>

void LevelMeter::prepare (double sampleRate) noexcept
{
    const double d = sampleRate > 0.0 ? sampleRate : 48000.0;
    // One-pole factor with a 0.3 s time constant: at 48000 Hz, exp(-1/14400), about 0.99993 per
    // sample.
    rmsCoef = (float) std::exp (-1.0 / (0.3 * d));
    peakDecay = (float) std::exp (-1.0 / (0.4 * d));
    meanSquareL = meanSquareR = peakStateL = peakStateR = 0.0f;
    for (auto* v : { &peakL, &peakR, &rmsL, &rmsR })
        v->store (0.0f, std::memory_order_relaxed);
}

void LevelMeter::process (const float* left, const float* right, int n) noexcept
{
    // An empty block leaves the published values as they were, without decay.
    if (left == nullptr || n <= 0)
        return;

    const float a = rmsCoef, b = 1.0f - a;
    for (int i = 0; i < n; ++i)
    {
        const float l = left[i];
        const float r = right != nullptr ? right[i] : l;
        const float al = std::abs (l), ar = std::abs (r);
        // Rises instantly, then falls exponentially, to about 37% after 0.4 s.
        peakStateL = al > peakStateL ? al : peakStateL * peakDecay;
        peakStateR = ar > peakStateR ? ar : peakStateR * peakDecay;
        meanSquareL = meanSquareL * a + (l * l) * b;
        meanSquareR = meanSquareR * a + (r * r) * b;
    }

    // One value that is not a number would otherwise stay in the followers for good: they start again.
    if (! std::isfinite (peakStateL + peakStateR + meanSquareL + meanSquareR))
        meanSquareL = meanSquareR = peakStateL = peakStateR = 0.0f;

    peakL.store (peakStateL, std::memory_order_relaxed);
    peakR.store (peakStateR, std::memory_order_relaxed);
    // The root is taken only here, once per block, because the follower averages squares.
    rmsL.store (std::sqrt (meanSquareL), std::memory_order_relaxed);
    rmsR.store (std::sqrt (meanSquareR), std::memory_order_relaxed);
}
