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

// What a roll did.
enum class Outcome
{
    none,            // no part chosen, or an empty list: nothing was drawn
    nothingToChange, // no preset of the list would change a setting of the parts chosen: the sound and its name stay
    rolled           // the chosen parts changed as one undo step "Dice", and the sound is named "Dice N"
};

// One roll over the factory list with the editor's random generator. The presets are drawn as the parts
// require (the synth preset and its jitter, the sample preset, the effects preset); a draw that would leave
// every setting of the chosen parts as it is (parameters and sample alike) is drawn again, at most maxDraws
// times in all, and then the list is searched from a random place for a preset that changes something. When
// none does, nothing changes and the result says so. The sample of the sample part is asked for as part of the
// undo step.
Outcome roll (KobandAudioProcessor& processor, juce::Random& random, int parts,
              const std::vector<koband::presets::FactoryPreset>& list);

inline constexpr int maxDraws = 24;

// What the editor shows when a roll finds nothing to change.
inline const juce::String nothingToChangeNote { "Dice found nothing to change - right-click it to tick more parts" };

// The largest change jitter makes to a synth number, as a fraction of its range.
inline constexpr float jitter = 0.06f;
} // namespace koband::editor::dice
