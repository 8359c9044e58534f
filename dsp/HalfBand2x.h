#pragma once

#include <utility>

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
} // namespace tovra::fx
