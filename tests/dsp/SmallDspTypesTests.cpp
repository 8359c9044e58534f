/*
 * Checks a linear ramp for its step count and exact landing, and a 48-bit random generator for its
 * state rule, output scaling and range, against values worked out in the tests.
 */
#include <gtest/gtest.h>
#include "dsp/LinearRamp.h"
#include "dsp/Random48.h"
#include <cmath>

TEST (LinearRamp, LandsExactlyAndIgnoresNearlyEqualTargets)
{
    koband::LinearRamp ramp;
    ramp.reset (48000, 0.002);
    ramp.setCurrentAndTargetValue (1.0f);
    ASSERT_EQ (ramp.getRampLengthInSteps(), 96);

    ramp.setTargetValue (0.3f);
    float v = 0.0f;
    for (int i = 0; i < 96; ++i)
    {
        EXPECT_TRUE (ramp.isSmoothing());
        v = ramp.getNextValue();
    }
    EXPECT_EQ (v, 0.3f);
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.setTargetValue (0.3f + 1e-9f);
    EXPECT_FALSE (ramp.isSmoothing());

    koband::LinearRamp jump;
    // A sample rate of 0 leaves no steps to take, so the new target applies at once.
    jump.reset (0, 0.002);
    jump.setTargetValue (0.5f);
    EXPECT_EQ (jump.getCurrentValue(), 0.5f);
}

TEST (Random48, FollowsTheLinearCongruentialRule)
{
    koband::Random48 rng (0x5EEDC0DE);
    const uint64_t expectedState = (0x5EEDC0DEULL * 0x5DEECE66DULL + 11ULL) & ((1ULL << 48) - 1);
    const float u = rng.next();
    EXPECT_EQ (rng.state, expectedState);
    // The top 32 of the 48 state bits, scaled by 2^-32.
    EXPECT_EQ (u, (float) (uint32_t) (expectedState >> 16) * (1.0f / 4294967296.0f));

    for (int i = 0; i < 100000; ++i)
    {
        const float x = rng.next();
        ASSERT_GE (x, 0.0f);
        ASSERT_LT (x, 1.0f);
    }
}
