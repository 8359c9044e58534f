#pragma once

#include "fx/MiniStripParams.h"
#include "dsp/Simd.h"

namespace orlam::fx
{
// The Multi mode's parts of the Press stage. A struct serves as their scope because the stage enumeration
// already gives this namespace an enumerator named Press, and only a class may share it.
struct Press
{
    struct Biquad;
    struct Band;
    class MultibandCompressor;
};

// A second-order section in transposed direct form II (a0 normalised to 1).
struct Press::Biquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0f; }
};

// One band of one channel: a dB level follower and a gain that compresses above thresholdDb and lifts below
// lowerThresholdDb.
struct Press::Band
{
    float envDb = -100.0f;
    float gainDb = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f, detectorCoef = 0.0f;
    float thresholdDb = 0.0f;
    float lowerThresholdDb = -20.0f;
    float downSlope = 0.667f, upSlope = 0.667f;
    float maxBoostDb = 18.0f;
    float upAmount = 1.0f, downAmount = 1.0f;

    void clear() noexcept
    {
        envDb = -100.0f;
        gainDb = 0.0f;
    }

    // Follows the band signal and returns it with the band's gain; amount scales the target gain.
    float process (float b, float amount) noexcept;
};

// Splits each of two channels into three bands with fourth-order Linkwitz-Riley crossovers (the low band
// passed through an all-pass at the high crossover so the bands stay in phase) and compresses each band
// up and down on its own.
class Press::MultibandCompressor
{
public:
    // Recomputes the 24 biquads' coefficients from the crossovers and the rate; their states stay.
    void applyCrossovers() noexcept;
    // Clears every biquad state and every band's follower and gain.
    void clearState() noexcept;
    // Gives every band its times and its row of the band table.
    void setBandSettings (float attackCoef, float releaseCoef, float detectorCoef) noexcept;
    // One sample of one channel (0 or 1): the sum of its three bands after their gains.
    float process (int channel, float x, float amount) noexcept;

    // Both channels at once, with the same results as process on each: between beginStereo and endStereo
    // the filters and bands run as lanes of registers, their states held there.
    void beginStereo() noexcept;
    void processStereo (float left, float right, float amount, float& wetLeft, float& wetRight) noexcept;
    void endStereo() noexcept;

    // 0-1 low-pass and 2-3 high-pass at the low crossover, 8-9 low-pass and 10-11 high-pass at the high
    // crossover, 16-19 the low band's all-pass at the high crossover; the right channel's sections follow
    // each group (4-7, 12-15, 20-23).
    Biquad biquads[24];
    // Left low, mid, high, then right low, mid, high.
    Band bands[6];
    float crossoverLow = 120.0f, crossoverHigh = 2500.0f;
    double sampleRate = 48000.0;

private:
    using Float4 = koband::dsp::Float4;

    // Four biquads side by side.
    struct Lanes
    {
        Float4 b0, b1, b2, a1, a2, s1, s2;

        Float4 process (Float4 x) noexcept
        {
            const Float4 y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };

    // The lanes of each step of the split and the biquads they hold.
    static constexpr int laneBiquads[6][4] = { { 0, 2, 4, 6 }, { 1, 3, 5, 7 }, { 8, 10, 16, 18 },
                                               { 12, 14, 20, 22 }, { 9, 11, 17, 19 }, { 13, 15, 21, 23 } };
    Lanes steps[6];

    // The bands of each channel (low, mid, high; lane 3 unused).
    struct BandLanes
    {
        Float4 envDb, gainDb, threshold, lowerThreshold, downSlope, downAmount, upSlope, upAmount, maxBoost;
    };
    BandLanes bandLanes[2];
    Float4 attack, release, detector;
};
} // namespace orlam::fx
