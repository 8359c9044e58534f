#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/MiniStripParams.h"
#include "fx/FxParams.h"

namespace koband
{
// The effect chain: per-hit Vary Tone, the six-stage strip, Grit after Heat and the per-hit Motion voices
// with their ring-out tails.
class FxChain
{
public:
    FxChain();
    ~FxChain();

    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void reset();
    void noteHit (float pitchHz);
    void process (juce::AudioBuffer<float>& buffer, const orlam::fx::MiniStripParams& params,
                  const FxExtraParams& extra);
};
} // namespace koband
