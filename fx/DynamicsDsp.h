#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/MiniStripParams.h"

namespace orlam::fx
{
// Strip stage Press: the compressor. (Pass-through until its DSP lands.)
class DynamicsDsp
{
public:
    void prepare (double sampleRate, int maxBlockSize, int numChannels) { juce::ignoreUnused (sampleRate, maxBlockSize, numChannels); }
    void reset() {}
    void process (juce::AudioBuffer<float>& buffer, const MiniStripParams& params) { juce::ignoreUnused (buffer, params); }
};
} // namespace orlam::fx
