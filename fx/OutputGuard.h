#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/FxParams.h"

namespace koband
{
// The last stage before the output: a hard clip to [-1, 1], or a stereo-linked peak limiter with instant
// attack and a 60 ms release under the same fixed ceiling. Whatever the mode, and with the guard off, a value
// that is not a finite number never leaves: it becomes silence for its sample, and the count of such samples
// in the last call tells the owner to clear the stages that produced them.
class OutputGuard
{
public:
    // Sets the release for the rate and restores full gain; a rate of 0 or less gives an instant release.
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer, const OutputGuardParams& params);

    float releaseCoef = 0.999f;
    float gain = 1.0f;
    int nonFiniteSamples = 0; // silenced in the last process call
};
} // namespace koband
