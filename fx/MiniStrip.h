#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "fx/MiniStripParams.h"
#include "fx/SaturationDsp.h"
#include "fx/EqDsp.h"
#include "fx/FilterDsp.h"
#include "fx/DynamicsDsp.h"
#include "fx/DelayDsp.h"
#include "fx/SpaceVerb.h"

namespace orlam::fx
{
// The six-stage strip: Heat, Sculpt, Sweep, Press, Relay, Space, always in that order. It decides which
// stages run and when a stage starts clean; each stage does its own signal work.
class MiniStrip
{
public:
    // Prepares every stage for a rate and block size; the strip only processes with two or more channels.
    void prepare (double sampleRate, int maxBlockSize, int numChannels);
    void processStages (juce::AudioBuffer<float>& buffer, const MiniStripParams& params, Stage from, Stage to);
    void reset();
    // Puts the gliding settings of the stages that glide over a hit (Relay, Space) at params at once, for an
    // offline render of a settled hit.
    void settle (const MiniStripParams& params);

    double sampleRate = 44100.0;
    bool prepared = false;
    SaturationDsp heat;
    EqDsp sculpt;
    FilterDsp sweep;
    DynamicsDsp press;
    DelayDsp relay;
    SpaceVerb space;
    bool wasOn[6] {};

private:
    void resetStage (int stage);
};
} // namespace orlam::fx
