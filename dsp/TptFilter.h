#pragma once

#include <algorithm>
#include <cmath>
#include <iterator>
#include "dsp/Simd.h"

namespace koband::dsp
{
// Coefficients of a trapezoidal state-variable filter, computed exactly as juce::dsp::StateVariableTPTFilter
// computes them, but once for every filter that shares a cutoff instead of once per setter call.
struct TptCoefficients
{
    float g = 0.0f, r2 = 1.0f, h = 1.0f;

    // The prewarped cutoff tan(pi fc / rate). The cutoff is kept below 0.49 of the rate: above the Nyquist
    // frequency the tangent turns negative or huge and the filter blows up (20 kHz at rates below 40 kHz).
    static float prewarp (double sampleRate, float cutoffHz) noexcept
    {
        const double fc = std::min ((double) cutoffHz, 0.49 * sampleRate);
        return static_cast<float> (std::tan (3.141592653589793 * fc / sampleRate));
    }

    // resonance is the filter's Q (damping 1 / Q).
    static TptCoefficients make (float g, float resonance) noexcept
    {
        TptCoefficients c;
        c.g = g;
        c.r2 = static_cast<float> (1.0 / resonance);
        c.h = static_cast<float> (1.0 / (1.0 + c.r2 * g + g * g));
        return c;
    }
};

// A trapezoidal state-variable filter with the structure and arithmetic of JUCE's, for two channels at once:
// the left channel in lane 0 and the right in lane 1 of a Float4 (lanes 2 and 3 are carried along and never
// read). Every lane gives exactly what JUCE's filter gives on that channel with the same cutoff and Q.
class TptFilter
{
public:
    enum class Type { lowpass, bandpass, highpass };

    // The coefficients spread over the lanes.
    struct Lanes
    {
        Float4 g, gPlusR2, h;

        Lanes() noexcept = default;
        explicit Lanes (const TptCoefficients& c) noexcept : g (c.g), gPlusR2 (c.g + c.r2), h (c.h) {}
    };

    // The two integrator states, held in registers by a loop that runs many samples.
    struct State
    {
        Float4 s1, s2;
    };

    explicit TptFilter (Type t = Type::lowpass) noexcept : type (t) {}

    // One sample of both channels.
    Float4 process (Float4 x, const Lanes& c) noexcept
    {
        State s = load();
        const Float4 y = step (type, x, s, c);
        store (s);
        return y;
    }

    static Float4 step (Type type, Float4 x, State& s, const Lanes& c) noexcept
    {
        const Float4 yHP = c.h * (x - s.s1 * c.gPlusR2 - s.s2);
        const Float4 yBP = yHP * c.g + s.s1;
        s.s1 = yHP * c.g + yBP;
        const Float4 yLP = yBP * c.g + s.s2;
        s.s2 = yBP * c.g + yLP;
        switch (type)
        {
            case Type::bandpass: return yBP;
            case Type::highpass: return yHP;
            case Type::lowpass:
            default:             return yLP;
        }
    }

    State load() const noexcept { return { Float4::load (s1), Float4::load (s2) }; }
    void store (const State& s) noexcept
    {
        s.s1.store (s1);
        s.s2.store (s2);
    }

    void reset() noexcept
    {
        std::fill (std::begin (s1), std::end (s1), 0.0f);
        std::fill (std::begin (s2), std::end (s2), 0.0f);
    }

    Type type;

private:
    alignas (16) float s1[4] {}, s2[4] {};
};
} // namespace koband::dsp
