#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "engine/HatDsp.h"
#include "engine/SampleParams.h"
#include "fx/MiniStripParams.h"
#include "fx/FxParams.h"

namespace koband
{
// The readers turn the parameter tree into the plain records of the DSP classes. They run every block on
// the audio thread: no allocation, no lock, no string building.
HatDsp::Params readVoiceParams (const juce::AudioProcessorValueTreeState& tree, float pitchOffset);
SampleParams readSampleParams (const juce::AudioProcessorValueTreeState& tree);
orlam::fx::MiniStripParams readFxParams (const juce::AudioProcessorValueTreeState& tree);
FxExtraParams readFxExtraParams (const juce::AudioProcessorValueTreeState& tree);

// A pitch bend held between the two ends of its range, whichever is lower being the minimum (semitones). The
// readers take the ends from "pitchBendLo" and "pitchBendHi", -48 and 48 when those are missing.
float clampPitchBend (float bend, float lo, float hi) noexcept;

// Layer weights from the A/B mix fraction: both play fully at 0.5, each fades out toward its far end.
float layerAWeightFor (float mix) noexcept;
float layerBWeightFor (float mix) noexcept;
} // namespace koband
