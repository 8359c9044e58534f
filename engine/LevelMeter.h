#pragma once

#include <atomic>

// Peak and RMS followers of a stereo signal, measured on the audio thread and read by the editor's meters.
// The published values are relaxed atomics: the editor reads them without a lock.
class LevelMeter
{
public:
    // Sets the coefficients for a sample rate (48000 when the rate is not positive) and clears all values.
    void prepare (double sampleRate) noexcept;
    // Measures n samples; right may be null for a mono signal.
    void process (const float* left, const float* right, int n) noexcept;

    float rmsCoef = 0.9999f;
    float peakDecay = 0.9999f;
    float meanSquareL = 0.0f, meanSquareR = 0.0f;
    float peakStateL = 0.0f, peakStateR = 0.0f;

    std::atomic<float> peakL { 0.0f }, peakR { 0.0f }, rmsL { 0.0f }, rmsR { 0.0f };
};
