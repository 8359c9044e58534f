#pragma once

#include "dsp/FastMath.h"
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

// The MS-20 filter of both channels, the left in lane 0 and the right in lane 1: a resonant low-pass section
// then a resonant high-pass section, each a pair of one-pole filters in a feedback loop solved without a unit
// delay, with the loop signal saturated. Each lane computes exactly what one channel's filter computes alone.
struct Sweep::Ms20State
{
    using Float4 = koband::dsp::Float4;

    double sampleRate = 48000.0;
    Float4 lowIn, lowOut, lowLoop;
    Float4 highIn, highOut, highLoop;

    void clear() noexcept { lowIn = lowOut = lowLoop = highIn = highOut = highLoop = Float4 (0.0f); }

    // One sample of both channels: lp and hp are the two sections' tunings, k the loop gain they were made
    // with, drv the loop saturation (off at 0.03 or below).
    KOBAND_DSP_INLINE Float4 process (Float4 x, const Ms20Tuning& lp, const Ms20Tuning& hp, float k, float drv) noexcept
    {
        const bool saturate = drv > 0.03f;
        const Float4 K (k), D (drv), two (2.0f);

        // Low-pass section: input one-pole, then a one-pole whose output is high-passed and fed back.
        const Float4 G (lp.g), oneMinusG (lp.oneMinusG);
        const Float4 w = (x - lowIn) * G;
        const Float4 l = lowIn + w;
        lowIn = l + w;

        Float4 fb = ((lowOut * oneMinusG * oneMinusG - lowLoop * oneMinusG) * K + l) * Float4 (lp.loopNorm) - l;
        if (saturate)
            fb = koband::dsp::fastTanh (fb * D) / D;

        const Float4 a = (l + fb - lowOut) * G;
        const Float4 y = lowOut + a;
        const Float4 b = (y - lowLoop) * G;
        lowLoop = lowLoop + two * b;
        lowOut = y + a;

        // High-pass section: input one-pole high-pass, then a high-pass whose low-passed output is fed back.
        const Float4 H (hp.g), oneMinusH (hp.oneMinusG);
        const Float4 c = (y - highIn) * H;
        const Float4 lc = highIn + c;
        highIn = lc + c;
        const Float4 h = y - lc;

        Float4 fb2 = ((highLoop * oneMinusH - highOut * H * oneMinusH) * K + h) * Float4 (hp.loopNorm) - h;
        if (saturate)
            fb2 = koband::dsp::fastTanh (fb2 * D) / D;

        const Float4 u = h + fb2;
        const Float4 d = (u - highOut) * H;
        const Float4 lo = highOut + d;
        const Float4 out = u - lo;
        const Float4 e = (out - highLoop) * H;
        highLoop = highLoop + two * e;
        highOut = lo + d;
        return out;
    }
};
} // namespace orlam::fx
