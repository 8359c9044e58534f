#pragma once

#include <cstdint>

namespace koband
{
// Colours white noise (white, pink, brown, blue, violet) and scales each colour so that it carries the same
// power as white noise in a band around 9 kHz, so switching colour does not jump the level of the noise band.
class NoiseColour
{
public:
    enum Type : int32_t { white = 0, pink = 1, brown = 2, blue = 3, violet = 4 };
    static constexpr int numTypes = 5;

    // Measures every colour at this rate and sets the matching gains. Allocates nothing but runs
    // 5 x 32768 samples, so it belongs to preparation, not to the audio thread. Only the rate is read.
    void prepare (double sampleRate, double = 0.0, double = 0.0);
    // Clears the colouring filters' memories.
    void reset() noexcept;

    float process (float whiteSample) noexcept
    {
        float out = whiteSample;
        switch (type)
        {
            case pink:   out = pinkOf (whiteSample); break;
            case brown:  brownState = whiteSample + brownLeak * brownState; out = brownState; break;
            case blue:
            {
                const float p = pinkOf (whiteSample);
                out = p - bluePrev;
                bluePrev = p;
                break;
            }
            case violet: out = whiteSample - violetPrev; violetPrev = whiteSample; break;
            default: break;
        }
        return out * gains[type];
    }

    double sampleRate = 44100.0;
    int32_t type = white;
    float gains[numTypes] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    double power[numTypes] {};
    float pinkState[3] {};
    float brownState = 0.0f;
    float violetPrev = 0.0f;
    float bluePrev = 0.0f;
    float brownLeak = 0.997f;

private:
    float pinkOf (float w) noexcept
    {
        pinkState[0] = 0.99765f * pinkState[0] + 0.099046f * w;
        pinkState[1] = 0.963f * pinkState[1] + 0.2965164f * w;
        pinkState[2] = 0.57f * pinkState[2] + 1.0526913f * w;
        return pinkState[0] + pinkState[1] + pinkState[2] + 0.1848f * w;
    }
};
} // namespace koband
