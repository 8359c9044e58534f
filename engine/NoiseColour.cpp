#include "engine/NoiseColour.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <cmath>

namespace koband
{
void NoiseColour::prepare (double rate, double, double)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    brownLeak = (float) std::exp (-125.66370614359172 / sampleRate);

    // Every colour is measured on the same white sequence through the same band-pass, so the gains compare
    // like with like. The first 4096 samples let the colouring filters settle and are not counted.
    const double centre = std::min (0.4 * sampleRate, 9000.0);
    const auto bandPass = juce::IIRCoefficients::makeBandPass (sampleRate, centre, 1.0);

    for (int c = 0; c < numTypes; ++c)
    {
        gains[c] = 1.0f;
        type = c;
        reset();

        // juce::IIRFilter's raw single-sample update, with its snap of tiny outputs to 0 on every platform.
        const float* k = bandPass.coefficients;
        float v1 = 0.0f, v2 = 0.0f;

        uint32_t r = 0x9E3779B9u;
        double sum = 0.0;
        for (int i = 0; i < 32768; ++i)
        {
            r = r * 1664525u + 1013904223u;
            const float w = (float) ((double) r * (1.0 / 4294967296.0) * 2.0 - 1.0);
            const float x = process (w);
            float y = k[0] * x + v1;
            if (! (y < -1.0e-8f || y > 1.0e-8f))
                y = 0.0f;
            v1 = k[1] * x - k[3] * y + v2;
            v2 = k[2] * x - k[4] * y;
            if (i >= 4096)
                sum += (double) y * (double) y;
        }
        power[c] = sum;
    }

    gains[0] = 1.0f;
    for (int c = 1; c < numTypes; ++c)
        gains[c] = power[c] > 0.0 ? (float) std::sqrt (power[0] / power[c]) : 1.0f;

    type = white;
    reset();
}

void NoiseColour::reset() noexcept
{
    pinkState[0] = pinkState[1] = pinkState[2] = 0.0f;
    brownState = 0.0f;
    violetPrev = 0.0f;
    bluePrev = 0.0f;
}
} // namespace koband
