#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Strip stage Space: the reverb. (Pass-through until its DSP lands.)
class SpaceVerb
{
public:
    void prepare (double sampleRate, int maxBlockSize, int numChannels) { juce::ignoreUnused (sampleRate, maxBlockSize, numChannels); }
    void reset() {}
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params) { juce::ignoreUnused (buffer, params); }
};
} // namespace orlam::fx
