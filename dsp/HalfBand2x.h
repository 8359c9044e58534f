#pragma once

#include <utility>
#include "dsp/Simd.h"

namespace tovra::fx
{
// Two-times resampling filter: a polyphase IIR half-band made of two chains of four first-order allpass
// sections. One instance either upsamples (one in, two out) or decimates (two in, one out).
class HalfBand2x
{
public:
    HalfBand2x() noexcept;

    // Fills the eight allpass coefficients for a transition band of 0.05 of the rate (the argument is unused).
    static void design (float (&coefficients)[8], double transition = 0.05) noexcept;

    // One low-rate sample in, two oversampled samples out in time order.
    std::pair<float, float> upsample (float x) noexcept;
    // Two consecutive oversampled samples in, one low-rate sample out.
    float downsample (float first, float second) noexcept;

    void reset() noexcept;

    float coefficients[8] {};

    class Pair;

private:
    struct Section
    {
        float xm = 0.0f, ym = 0.0f;
    };

    static float runPath (const float* c, Section* sections, float v) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            auto& s = sections[i];
            const float y = c[2 * i] * (v - s.ym) + s.xm;
            s.xm = v;
            s.ym = y;
            v = y;
        }
        return v;
    }

    Section upA[4], upB[4];
    Section downA[4], downB[4];
    float delayedSecond = 0.0f;
};

// The left and right channel's filters of one direction run side by side as the four lanes of one register
// (left path A, left path B, right path A, right path B), each lane doing exactly what its filter does alone.
// A pair takes the two filters' memories with load and gives them back with store, so it can stay in
// registers for a whole block.
class HalfBand2x::Pair
{
public:
    using Float4 = koband::dsp::Float4;

    void loadUp (const HalfBand2x& left, const HalfBand2x& right) noexcept { load (left.upA, left.upB, right.upA, right.upB, left, right); }
    void storeUp (HalfBand2x& left, HalfBand2x& right) const noexcept { store (left.upA, left.upB, right.upA, right.upB); }
    void loadDown (const HalfBand2x& left, const HalfBand2x& right) noexcept
    {
        load (left.downA, left.downB, right.downA, right.downB, left, right);
        delayed[0] = left.delayedSecond;
        delayed[1] = right.delayedSecond;
    }
    void storeDown (HalfBand2x& left, HalfBand2x& right) const noexcept
    {
        store (left.downA, left.downB, right.downA, right.downB);
        left.delayedSecond = delayed[0];
        right.delayedSecond = delayed[1];
    }

    // Upsamples a left and a right sample: the lanes (left a, left b, right a, right b).
    Float4 upsample (float left, float right) noexcept { return run (Float4 (left, left, right, right)); }

    // Decimates two consecutive oversampled samples of each channel.
    void downsample (float firstLeft, float secondLeft, float firstRight, float secondRight, float& left, float& right) noexcept
    {
        alignas (16) float y[4];
        run (Float4 (firstLeft, delayed[0], firstRight, delayed[1])).store (y);
        delayed[0] = secondLeft;
        delayed[1] = secondRight;
        left = 0.5f * (y[0] + y[1]);
        right = 0.5f * (y[2] + y[3]);
    }

private:
    Float4 run (Float4 v) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            const Float4 y = coef[i] * (v - ym[i]) + xm[i];
            xm[i] = v;
            ym[i] = y;
            v = y;
        }
        return v;
    }

    void load (const Section* la, const Section* lb, const Section* ra, const Section* rb, const HalfBand2x& left,
               const HalfBand2x& right) noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            coef[i] = Float4 (left.coefficients[2 * i], left.coefficients[2 * i + 1], right.coefficients[2 * i],
                              right.coefficients[2 * i + 1]);
            xm[i] = Float4 (la[i].xm, lb[i].xm, ra[i].xm, rb[i].xm);
            ym[i] = Float4 (la[i].ym, lb[i].ym, ra[i].ym, rb[i].ym);
        }
    }

    void store (Section* la, Section* lb, Section* ra, Section* rb) const noexcept
    {
        for (int i = 0; i < 4; ++i)
        {
            alignas (16) float x[4], y[4];
            xm[i].store (x);
            ym[i].store (y);
            la[i] = { x[0], y[0] };
            lb[i] = { x[1], y[1] };
            ra[i] = { x[2], y[2] };
            rb[i] = { x[3], y[3] };
        }
    }

    Float4 coef[4], xm[4], ym[4];
    float delayed[2] {};
};
} // namespace tovra::fx
