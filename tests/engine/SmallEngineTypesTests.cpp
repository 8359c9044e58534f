/*
 * Feeds a level meter an impulse, a sine beside silence, then empty input, checking peak decay,
 * RMS and mono readings.
 */
#include <gtest/gtest.h>
#include "engine/LevelMeter.h"
#include <cmath>

TEST (LevelMeter, PeakDecayAndRms)
{
    LevelMeter meter;
    meter.prepare (48000);
    // After the impulse come 19200 samples, 0.4 s at 48 kHz, so exp(-1) means a 400 ms decay
    // constant.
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
    // Neither zero samples nor null channels may move the held peak.
    meter.process (sine.data(), nullptr, 0);
    meter.process (nullptr, nullptr, 10);
    EXPECT_EQ (meter.peakL.load(), before);
}
