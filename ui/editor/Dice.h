#pragma once

#include <optional>
#include <vector>

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "ui/editor/MenuModel.h"

// Dice: a new sound from parts of random factory presets, the synth layer from one (with a little jitter),
// the sample layer from another and the effects from a third, as one undo step named "Dice". Which parts a
// roll may change is the bit mask "diceParts" of the parameter tree's state, chosen in the Dice menu.
namespace koband::editor::dice
{
inline constexpr int synthPart = 1;
inline constexpr int samplePart = 2;
inline constexpr int fxPart = 4;

// "diceParts" of the state; 3 (synth and sample) when absent.
int partsOf (const juce::ValueTree& state);

// Stores "diceParts" without the undo manager.
void setParts (juce::ValueTree& state, int parts);

inline constexpr int rollItemId = 4;

// The Dice menu: a header, the three parts ticked by the mask, then "Roll".
MenuModel menu (int parts);

struct MenuChoice
{
    bool roll = false;
    std::optional<int> parts; // the new mask, when a part was ticked or unticked
};

// What a Dice menu result asks for, against the mask as it was when the menu opened.
MenuChoice choiceFor (int result, int partsAtOpening);

// One roll over the factory list with the editor's random generator: returns false (and changes nothing) when
// no part is chosen or the list is empty. Otherwise the chosen parts change inside the undo transaction
// "Dice", the sample of the sample part is asked for as part of that transaction, and the sound is named
// "Dice N".
bool roll (KobandAudioProcessor& processor, juce::Random& random, int parts,
           const std::vector<koband::presets::FactoryPreset>& list);

// The largest change jitter makes to a synth number, as a fraction of its range.
inline constexpr float jitter = 0.06f;
} // namespace koband::editor::dice
