/*
 * Picks a control by card kind first, then by the parameter's type, with a knob as the fallback on
 * each side.
 */
#include "ui/editor/ControlChoice.h"

namespace koband::editor
{
ControlKind controlKindFor (CardKind card, const juce::RangedAudioParameter* param, bool firstCellOfFxCard)
{
    // Casting a null parameter gives null, so a missing one ends up as a knob or fxKnob.
    const bool isSwitch = dynamic_cast<const juce::AudioParameterBool*> (param) != nullptr;
    const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (param);

    if (card == CardKind::sound)
    {
        if (isSwitch)
            return ControlKind::guardSwitch;
        if (choice != nullptr)
            return choice->choices.size() <= 2 ? ControlKind::guardMode : ControlKind::shelfChoice;
        return ControlKind::knob;
    }

    // Tested before the type, so this cell is a cardLamp even without a parameter.
    if (card == CardKind::fx && firstCellOfFxCard)
        return ControlKind::cardLamp;
    if (isSwitch)
        return ControlKind::stageLamp;
    if (choice != nullptr)
        return ControlKind::fxChoice;
    return ControlKind::fxKnob;
}
} // namespace koband::editor
