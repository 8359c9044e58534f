#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What the small parameter controls share: writing a parameter in one gesture, reading switches and choices,
// the choice menu, the font of a choice text and the centred field or pill rectangle of a shelf cell.
namespace pelto::controls
{
// Sets a parameter to a normalised value wrapped in one host gesture.
void setInOneGesture (juce::RangedAudioParameter& parameter, float normalised);

// A switch is on when its normalised value is above one half; a missing parameter is off.
bool isOn (const juce::RangedAudioParameter* parameter);

// The normalised value that toggles a switch: 0 when it is on, else 1.
float toggled (const juce::RangedAudioParameter& parameter);

// The choice parameter with this id, or null when the tree holds none or holds another kind.
juce::AudioParameterChoice* findChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId);

// The name of the current choice; empty without a parameter or when the index lies outside the list.
juce::String currentChoiceName (const juce::AudioParameterChoice* parameter);

// One item per choice: id = choice index + 1, the choice name, the current choice ticked.
juce::PopupMenu choiceMenu (const juce::AudioParameterChoice& parameter);

// Applies a choice menu's result: nothing when dismissed (0) or without a parameter, else sets the choice
// result - 1 in one gesture.
void applyChoiceResult (juce::AudioParameterChoice* parameter, int result);

// Shows the choice menu of a control's `param` asynchronously, targeted at the control. The result is
// applied only while the control still exists.
template <class Control>
void showChoiceMenu (Control& control)
{
    if (control.param == nullptr)
        return;
    juce::Component::SafePointer<Control> safe (&control);
    choiceMenu (*control.param).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control),
                                                [safe] (int result)
                                                {
                                                    if (auto* c = safe.getComponent())
                                                        applyChoiceResult (c->param, result);
                                                });
}

// The field of a choice control `width` wide for its current choice: the text's width plus 28 px.
juce::Rectangle<float> choiceField (int width, const juce::AudioParameterChoice* parameter);

// Stores a hover flag and repaints the control when it changed.
void setHover (juce::Component& control, bool& hover, bool now);

// The font of a choice text: the monospaced code face for codes, abbreviations and note values (fewer than
// four leading letters, or all capitals), the word face otherwise.
juce::Font choiceFont (const juce::String& text);

// A field or pill 26 px high at y = 11, centred in a cell `width` wide: as wide as the text plus `padding`,
// but leaving 2 px on each side.
juce::Rectangle<float> centredField (int width, float textWidth, float padding);

// A colour at an alpha given as a fraction (clamped to 0..1, rounded to the nearest byte).
juce::Colour withAlphaFraction (juce::Colour colour, float alpha);
} // namespace pelto::controls
