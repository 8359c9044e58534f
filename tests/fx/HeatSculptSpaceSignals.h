/*
 * Builds test signals in JUCE buffers and measures what comes back. The two fill functions
 * overwrite the caller's buffer, so input is prepared before a stage runs, and the measuring
 * functions then read the result without changing it. Nothing is kept between calls except the
 * state of the random generator that the caller passes in.
 */
#pragma once

// Signal helpers for the Heat, Sculpt and Space tests: sines, noise, tone gain by correlation, finiteness.
#include "support/Seed.h"
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

namespace hss
{
using testsupport::seedFromEnvironment;

// The phase comes from startSample + n, so blocks filled with consecutive start samples join
// without a jump.
inline void fillSine (juce::AudioBuffer<float>& b, double hz, double sr, float amp, int64_t startSample = 0)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = 0; n < b.getNumSamples(); ++n)
            b.setSample (ch, n, amp * (float) std::sin (2.0 * M_PI * hz * (double) (startSample + n) / sr));
}

inline void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float amp)
{
    std::uniform_real_distribution<float> d (-amp, amp);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = 0; n < b.getNumSamples(); ++n)
            b.setSample (ch, n, d (rng));
}

// Amplitude of the component at hz in x[0..n), by correlation with a sine and cosine over whole periods.
inline double amplitudeAt (const float* x, int n, double hz, double sr)
{
    const int periods = (int) std::floor ((double) n * hz / sr);
    // For 100 samples of 1000 Hz at 48 kHz, 2.08 periods become 2 and len is 96; below one period
    // the whole span is used.
    const int len = periods > 0 ? (int) std::lround (periods * sr / hz) : n;
    double s = 0.0, c = 0.0;
    for (int i = 0; i < len && i < n; ++i)
    {
        const double ph = 2.0 * M_PI * hz * i / sr;
        s += x[i] * std::sin (ph);
        c += x[i] * std::cos (ph);
    }
    return 2.0 * std::sqrt (s * s + c * c) / len;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int n = 0; n < b.getNumSamples(); ++n)
            if (! std::isfinite (b.getSample (ch, n)))
                return false;
    return true;
}

// Compares bits, not values: 0.0 and -0.0 differ, while identical NaN patterns match.
inline bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

// The floor of 1e-30 keeps silence finite, at -600 dB.
inline double dB (double g) { return 20.0 * std::log10 (std::max (g, 1e-30)); }
} // namespace hss
