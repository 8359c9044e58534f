#pragma once

#include <algorithm>
#include <cmath>
#include "fx/SweepParts.h"

namespace orlam::fx
{
// Coefficients of a trapezoidal state-variable filter, computed the way juce::dsp::StateVariableTPTFilter
// computes them, but once per sample for every filter that shares a cutoff, instead of once per setter call.
struct Sweep::TptCoefficients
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

// A two-channel trapezoidal state-variable filter with the structure and arithmetic of JUCE's, taking its
// coefficients per call so that several filters share one tangent per sample.
class Sweep::TptFilter
{
public:
    enum class Type { lowpass, bandpass, highpass };

    explicit TptFilter (Type t = Type::lowpass) noexcept : type (t) {}

    float processSample (int channel, float x, const TptCoefficients& c) noexcept
    {
        float& ls1 = s1[channel];
        float& ls2 = s2[channel];

        const float yHP = c.h * (x - ls1 * (c.g + c.r2) - ls2);

        const float yBP = yHP * c.g + ls1;
        ls1 = yHP * c.g + yBP;

        const float yLP = yBP * c.g + ls2;
        ls2 = yBP * c.g + yLP;

        switch (type)
        {
            case Type::bandpass: return yBP;
            case Type::highpass: return yHP;
            case Type::lowpass:
            default:             return yLP;
        }
    }

    void reset() noexcept
    {
        s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
    }

    Type type;

private:
    float s1[2] {}, s2[2] {};
};
} // namespace orlam::fx
