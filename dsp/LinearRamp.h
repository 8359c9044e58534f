#pragma once

#include <cmath>
#include <cfloat>
#include <algorithm>

namespace koband
{
// A linearly smoothed float. A new target that is nearly equal to the present one is ignored, so calling
// setTargetValue every block with an unchanged value never restarts a ramp; the last step lands exactly on
// the target. Unlike juce::SmoothedValue in JUCE 7 the "nearly equal" test is relative, not exact.
class LinearRamp
{
public:
    void reset (double sampleRate, double rampSeconds) noexcept
    {
        stepsToTarget = sampleRate > 0.0 ? (int) std::floor (rampSeconds * sampleRate) : 0;
        current = target;
        countdown = 0;
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    void setTargetValue (float newTarget) noexcept
    {
        if (nearlyEqual (newTarget, target))
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    void skip (int n) noexcept
    {
        if (n >= countdown)
        {
            current = target;
            countdown = 0;
            return;
        }
        current += step * (float) n;
        countdown -= n;
    }

    void snap() noexcept { setCurrentAndTargetValue (target); }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getRampLengthInSteps() const noexcept { return stepsToTarget; }

    static bool nearlyEqual (float a, float b) noexcept
    {
        const float diff = std::abs (a - b);
        return diff <= FLT_MIN || diff <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, stepsToTarget = 0;
};
} // namespace koband
