#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/FxCell.h"

namespace koband
{
// A choice cell on an effect card (a stage's mode, a note value): the current choice in a raised field with a
// small down arrow and the caption under it. A press anywhere on the cell opens a menu of the choices with the
// current one ticked. Dimmed when its stage is off.
class FxChoice : public FxCell
{
public:
    FxChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& caption);
    ~FxChoice() override;

    juce::String caption;
    juce::AudioParameterChoice* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    // The font a choice text is shown in.
    static juce::Font fontFor (const juce::String& text);

    // The field for the current choice.
    juce::Rectangle<float> field() const;

    // Paints the field and the caption in a state.
    void paintWith (juce::Graphics& g, bool hover, bool down);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    int preferredWidth() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxChoice)
};
} // namespace koband
