/*
 * Holds the parameter reads, writes and small layout sums shared by the switch and choice
 * controls. A choice travels out through choiceMenu, which numbers its items from 1, and back
 * through applyChoiceResult, which takes the 1 off and writes through setInOneGesture. A choice
 * field is measured in the same font that choiceFont picks for its text. Nothing is stored here;
 * the hover flag belongs to the caller.
 */
#include "ui/look/ControlRules.h"

#include <cmath>

#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/KobandLookAndFeel.h"

namespace pelto::controls
{
void setInOneGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    // The begin and end calls must stay paired, because a host uses them to tell where a user's
    // edit starts and stops.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

bool isOn (const juce::RangedAudioParameter* parameter)
{
    return parameter != nullptr && parameter->getValue() > 0.5f;
}

float toggled (const juce::RangedAudioParameter& parameter)
{
    return isOn (&parameter) ? 0.0f : 1.0f;
}

juce::AudioParameterChoice* findChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId)
{
    return dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (paramId));
}

juce::String currentChoiceName (const juce::AudioParameterChoice* parameter)
{
    if (parameter == nullptr)
        return {};
    const int index = parameter->getIndex();
    return juce::isPositiveAndBelow (index, parameter->choices.size()) ? parameter->choices[index] : juce::String();
}

juce::PopupMenu choiceMenu (const juce::AudioParameterChoice& parameter)
{
    juce::PopupMenu menu;
    const int current = parameter.getIndex();
    // Ids start at 1 because a menu reports 0 when it is dismissed.
    for (int i = 0; i < parameter.choices.size(); ++i)
        menu.addItem (i + 1, parameter.choices[i], true, i == current);
    return menu;
}

void applyChoiceResult (juce::AudioParameterChoice* parameter, int result)
{
    if (parameter == nullptr || result <= 0)
        return;
    // Result 3 in a list of five means index 2, written as 2 / 4 = 0.5.
    setInOneGesture (*parameter, parameter->convertTo0to1 ((float) (result - 1)));
}

juce::Font choiceFont (const juce::String& text)
{
    return Fonts::forRole (KobandLookAndFeel::isCodeText (text) ? type::choiceCode : type::choiceWord, 0.0f);
}

juce::Rectangle<float> choiceField (int width, const juce::AudioParameterChoice* parameter)
{
    const auto text = currentChoiceName (parameter);
    return centredField (width, textWidth (choiceFont (text), text), 28.0f);
}

void setHover (juce::Component& control, bool& hover, bool now)
{
    if (hover == now)
        return;
    hover = now;
    control.repaint();
}

juce::Rectangle<float> centredField (int width, float textWidth, float padding)
{
    const float w = (float) width;
    // A 60.2 px text with padding 28 in a 100 px cell gives 61 + 28 = 89, at x = 5.5.
    const float fw = std::max (0.0f, std::min (w - 4.0f, std::ceil (textWidth) + padding));
    return { (w - fw) / 2.0f, 11.0f, fw, 26.0f };
}

juce::Colour withAlphaFraction (juce::Colour colour, float alpha)
{
    // Clamping comes before the cast, since a byte would wrap for a fraction above 1.
    return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}
} // namespace pelto::controls
