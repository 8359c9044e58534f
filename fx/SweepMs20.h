#pragma once

#include "fx/SweepParts.h"

namespace orlam::fx
{
// Per-sample coefficients of one MS-20 section: the one-pole gain G and the delay-free loop's normaliser.
// Both channels share them, so the tangent is taken once per sample.
struct Sweep::Ms20Tuning
{
    float g = 0.0f, oneMinusG = 1.0f, loopNorm = 1.0f;

    // The cutoff is held to 5 Hz .. 0.45 x rate; k is the loop gain.
    static Ms20Tuning make (double sampleRate, float cutoffHz, float k) noexcept;
};

// One channel of the MS-20 filter: a resonant low-pass section then a resonant high-pass section, each a
// pair of one-pole filters in a feedback loop solved without a unit delay, with the loop signal saturated.
struct Sweep::Ms20State
{
    double sampleRate = 48000.0;
    float lowIn = 0.0f, lowOut = 0.0f, lowLoop = 0.0f;
    float highIn = 0.0f, highOut = 0.0f, highLoop = 0.0f;

    void clear() noexcept { lowIn = lowOut = lowLoop = highIn = highOut = highLoop = 0.0f; }

    // One sample: lp and hp are the two sections' tunings, k the loop gain they were made with, drv the loop
    // saturation (off at 0.03 or below).
    float process (float x, const Ms20Tuning& lp, const Ms20Tuning& hp, float k, float drv) noexcept;
};
} // namespace orlam::fx
