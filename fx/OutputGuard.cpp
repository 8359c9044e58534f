#include "fx/OutputGuard.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace koband
{
namespace
{
// Sets every NaN and infinity to 0 and returns how many there were. The test looks at the exponent bits, so
// it holds whatever floating-point options the build uses.
int silenceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
{
    int count = 0;
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            const bool nonFinite = (bits & 0x7f800000u) == 0x7f800000u;
            count += nonFinite ? 1 : 0;
            x[i] = nonFinite ? 0.0f : x[i];
        }
    }
    return count;
}
} // namespace

void OutputGuard::prepare (double sampleRate)
{
    // exp(-1 / (0.06 x rate)) exceeds 1 for a negative rate, which would make the limiter's gain run away.
    releaseCoef = sampleRate > 0.0 ? (float) std::exp (-1.0 / (0.06 * sampleRate)) : 0.0f;
    gain = 1.0f;
}

void OutputGuard::process (juce::AudioBuffer<float>& buffer, const OutputGuardParams& params)
{
    nonFiniteSamples = silenceNonFinite (buffer);

    if (! params.on)
    {
        gain = 1.0f;
        return;
    }

    const int numChannels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (numChannels <= 0 || n <= 0)
        return;

    if (params.mode == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = buffer.getWritePointer (ch);
            for (int i = 0; i < n; ++i)
                x[i] = std::min (1.0f, std::max (-1.0f, x[i]));
        }
        return;
    }

    float* left = buffer.getWritePointer (0);
    float* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    float g = gain;
    const float coef = releaseCoef;

    for (int i = 0; i < n; ++i)
    {
        const float peak = right != nullptr ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
        const float target = peak > 1.0f ? 1.0f / peak : 1.0f;
        g = g > target ? target : target + (g - target) * coef;
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }

    gain = g;
}
} // namespace koband
