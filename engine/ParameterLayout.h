#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>
#include <vector>

namespace koband
{
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

// The 95 parameters in their fixed order: voice, strip effects, sample and envelopes, guard and keys,
// extra voice, effect extras. Two readers take the last two groups by position, so the order is part of
// the interface.
juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();

void addFxParameters (ParameterList& params);
void addSampleParameters (ParameterList& params);
void addFxExtraParameters (ParameterList& params);

// Text functions of "fxSpaceLowCut", the one parameter with its own.
juce::String spaceLowCutToText (float value, int maximumLength);
float spaceLowCutFromText (const juce::String& text);

namespace plinq
{
// Position of "holdLevel" in the flat parameter list, -1 until a layout is built.
extern std::atomic<int> firstExtraIndex;
}

namespace fxExtrasDetail
{
// Position of "fxSpaceLowCut" in the flat parameter list, -1 until a layout is built.
extern std::atomic<int> base;
}
} // namespace koband
