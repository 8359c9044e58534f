#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

#include "presets/PresetManager.h"

// What the header and the audition pads show, decided from the engine's state: the preset's category and
// modified mark, the solo switches, the pads' flashes after a hit and the sample's length text.
namespace koband::editor
{
// "Saved default" for "Default", "Dice" for "Dice ...", else "Factory"; a listed preset of that name (the
// first in list order) gives its own category, or "User" for a user preset.
juce::String presetCategory (const juce::String& name, const PresetManager::Entry* firstWithName);

// Whether any parameter that presets own differs from the baseline taken when the preset was loaded (by more
// than 0.00001 of its normalised range). False when the baseline does not match the parameter list.
bool isPresetModified (const juce::Array<juce::AudioProcessorParameter*>& parameters, const std::vector<float>& baseline);

// The solo mode after pressing solo n (1 A, 2 B) while `current` is on: the lit solo pressed again turns
// solo off.
int soloAfterPress (int current, int n);

// The pads' flash levels. A hit lights the pad that was pressed for it, or else the layers the solo mode lets
// through; each level then falls by 0.06 per tick.
struct PadFlashes
{
    int lastPad = -1;      // the pad pressed since the last hit seen: 1 A, 2 B, -1 none
    int lastHitCount = 0;  // the hit counter as last seen
    float flashA = 0.0f, flashB = 0.0f;

    void padPressed (int layer) { lastPad = layer; }

    // One timer tick with the processor's hit counter and solo mode.
    void tick (int hitCounter, int soloMode);

    static constexpr float decayPerTick = 0.06f;
    // A pad repaints only when its level moved by at least this much.
    static constexpr float repaintStep = 0.005f;
};

// Notices that any parameter's value moved since the last look.
struct ParameterWatch
{
    std::vector<float> last;

    // True when a value differs from the last call's (or the list changed); remembers the values.
    bool changed (const juce::Array<juce::AudioProcessorParameter*>& parameters);
};

// A sample's length: seconds with two decimals and " s"; empty without a sample rate (the caller passes 0 when
// there is no sample).
juce::String durationText (int numSamples, double sampleRate);
} // namespace koband::editor
