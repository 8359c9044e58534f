#pragma once

namespace tovra::fx
{
// A one-pole smoother of a control value. Its first step after priming is cleared jumps to the target.
struct OnePoleSmoother
{
    float coef = 1.0f;
    float value = 0.0f;
    bool primed = false;

    float advance (float target) noexcept
    {
        if (! primed)
        {
            primed = true;
            value = target;
        }
        else
        {
            value += (target - value) * coef;
        }
        return value;
    }
};
} // namespace tovra::fx
