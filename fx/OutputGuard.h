#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/FxParams.h"

namespace koband
{
// The last stage before the output: a hard clip to [-1, 1], or a stereo-linked peak limiter with instant
// attack and a 60 ms release under the same fixed ceiling.
class OutputGuard
{
public:
    // Sets the release for the rate and restores full gain; a rate of 0 or less gives an instant release.
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const OutputGuardParams& params);

    float releaseCoef = 0.999f;
    float gain = 1.0f;
};
} // namespace koband
