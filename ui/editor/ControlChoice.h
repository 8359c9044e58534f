#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Which control a shelf cell gets, from the kind of card it sits on and the type of its parameter: sound cards
// show knobs, guard switches, two-way segment selectors and choice fields; envelope and effect cards show the
// compact FX cells; an effect card's first cell is its stage lamp.
namespace koband::editor
{
enum class CardKind
{
    sound,
    envelope,
    fx
};

enum class ControlKind
{
    knob,        // Knob
    guardSwitch, // GuardSwitch
    guardMode,   // GuardMode (a choice of at most two)
    shelfChoice, // ShelfChoice (a choice of three or more)
    fxKnob,      // koband::FxKnob
    fxChoice,    // koband::FxChoice
    stageLamp,   // koband::StageLamp
    cardLamp     // CardLamp
};

// `param` may be null (an id the tree does not hold). `firstCellOfFxCard` marks the stage's on switch.
ControlKind controlKindFor (CardKind card, const juce::RangedAudioParameter* param, bool firstCellOfFxCard);
} // namespace koband::editor
