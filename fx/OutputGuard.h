#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/FxParams.h"

namespace koband
{
// The last stage before the output: a hard clip or a peak limiter under a fixed ceiling.
class OutputGuard
{
public:
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const OutputGuardParams& params);

    float releaseCoef = 0.999f;
    float gain = 1.0f;
};
} // namespace koband
