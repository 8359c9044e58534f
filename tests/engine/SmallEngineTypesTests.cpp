#include <gtest/gtest.h>
#include "engine/LevelMeter.h"
#include "engine/LinearRamp.h"
#include "engine/Random48.h"
#include <cmath>

TEST (LevelMeter, PeakDecayAndRms)
{
    LevelMeter meter;
    meter.prepare (48000);
    std::vector<float> block (19201, 0.0f);
    block[0] = 1.0f;
    meter.process (block.data(), nullptr, (int) block.size());
    EXPECT_NEAR (meter.peakL.load(), std::exp (-1.0f), 1e-3f);
    EXPECT_EQ (meter.peakR.load(), meter.peakL.load());
    EXPECT_EQ (meter.rmsR.load(), meter.rmsL.load());

    meter.prepare (48000);
    std::vector<float> sine (48000 * 3), silence (48000 * 3, 0.0f);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    meter.process (sine.data(), silence.data(), (int) sine.size());
    EXPECT_NEAR (meter.rmsL.load(), 0.7071f, 0.005f);
    EXPECT_EQ (meter.rmsR.load(), 0.0f);

    const float before = meter.peakL.load();
    meter.process (sine.data(), nullptr, 0);
    meter.process (nullptr, nullptr, 10);
    EXPECT_EQ (meter.peakL.load(), before);
}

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
    EXPECT_EQ (u, (float) (uint32_t) (expectedState >> 16) * (1.0f / 4294967296.0f));

    for (int i = 0; i < 100000; ++i)
    {
        const float x = rng.next();
        ASSERT_GE (x, 0.0f);
        ASSERT_LT (x, 1.0f);
    }
}
