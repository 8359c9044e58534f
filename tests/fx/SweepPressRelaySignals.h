#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <random>
#include "fx/MiniStripParams.h"

// Signal helpers shared by the Sweep, Press and Relay tests.
namespace sprtest
{
// The seed of a randomised test: PLINQ_SEED when set, else the given one; printed so a failure can be replayed.
inline std::uint32_t testSeed (std::uint32_t fallback)
{
    std::uint32_t seed = fallback;
    if (const char* env = std::getenv ("PLINQ_SEED"))
        seed = (std::uint32_t) std::strtoul (env, nullptr, 10);
    std::printf ("PLINQ_SEED=%u\n", seed);
    return seed;
}

inline void fillNoise (juce::AudioBuffer<float>& b, std::mt19937& rng, float amplitude)
{
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, dist (rng));
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}

inline float peak (const juce::AudioBuffer<float>& b)
{
    float p = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        p = std::max (p, b.getMagnitude (c, 0, b.getNumSamples()));
    return p;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (channel, i) != b.getSample (channel, i))
            return false;
    return true;
}

// Steady-state gain in dB of a sine of `amplitude` on every channel through stage.process, measured on
// channel 0 by correlation with the input tone over the last measureSeconds.
template <typename Stage>
double toneGainDb (Stage& stage, const orlam::fx::MiniStripParams& params, double rate, double hz, float amplitude,
                   double settleSeconds = 0.5, double measureSeconds = 0.5, int channels = 2, int block = 512)
{
    const int settle = (int) (settleSeconds * rate);
    // A whole number of periods keeps the correlation free of leakage.
    const int measure = (int) std::round (std::max (1.0, std::floor (measureSeconds * hz)) * rate / hz);
    const double w = 2.0 * M_PI * hz / rate;
    juce::AudioBuffer<float> buf (channels, block);
    double si = 0.0, co = 0.0;
    for (int start = 0; start < settle + measure; start += block)
    {
        const int n = std::min (block, settle + measure - start);
        buf.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                buf.setSample (c, i, amplitude * (float) std::sin (w * (start + i)));
        stage.process (buf, params);
        for (int i = 0; i < n; ++i)
        {
            const int t = start + i;
            if (t < settle)
                continue;
            si += buf.getSample (0, i) * std::sin (w * t);
            co += buf.getSample (0, i) * std::cos (w * t);
        }
    }
    const double amp = 2.0 * std::sqrt (si * si + co * co) / measure;
    return 20.0 * std::log10 (std::max (amp / amplitude, 1e-12));
}
} // namespace sprtest
