#pragma once

#include <vector>
#include "fx/SweepParts.h"

namespace orlam::fx
{
// Per-sample tuning of the moving notch: the half-period delay split into whole and fractional samples and
// the notch filter's coefficients. Both channels share one tuning per sample.
struct Sweep::NotchTuning
{
    int di = 2;
    float fr = 0.0f;
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
};

// The Comb mode's filter for one channel: a feed-forward comb and a feedback comb tuned to half a period of
// f, and a trapezoidal notch at f, all following one frequency sample by sample.
class Sweep::MovingNotch
{
public:
    // Sizes both rings to a power of two that holds maxDelaySamples and clears the state.
    void prepare (double sampleRate, int maxDelaySamples);

    // Zeroes both rings, the write positions and the filter states; the tuning stays.
    void clear() noexcept;

    // f in Hz (at least 20), kNotch = 1 / Q. Needs a prepared notch for the ring size.
    NotchTuning tune (double f, float kNotch) const noexcept;

    // One sample; amount 0 returns x exactly while the rings and states keep running.
    float process (float x, const NotchTuning& tuning, float fbGain, float satGain, float drive, float amount) noexcept;

    std::vector<float> inputRing;
    int inputMask = 7;
    int inputWrite = 0;
    std::vector<float> combRing;
    int combMask = 7;
    int combWrite = 0;
    float notchA1 = 1.0f, notchA2 = 0.0f, notchA3 = 0.0f, notchK = 1.0f;
    float notchIc1 = 0.0f, notchIc2 = 0.0f;
    float lowState = 0.0f;
    float lowCoef = 0.02f;
    double sampleRate = 48000.0;
};
} // namespace orlam::fx
