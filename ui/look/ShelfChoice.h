#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A choice field on a sound card (noise type and other choices with three or more entries): the current
// choice in a raised field with a small down arrow, the caption under it. A click on the field opens a menu of
// the choices with the current one ticked; picking one sets it.
class ShelfChoice : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    ShelfChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& label);
    ~ShelfChoice() override;

    juce::String label;
    juce::AudioParameterChoice* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hover = false; // the mouse is over the field

    // The font a choice text is shown in (the card packing measures with it too).
    static juce::Font font (const juce::String& text);

    // The field: as wide as the current choice plus 28 px, centred in the 42 px band.
    juce::Rectangle<float> field() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShelfChoice)
};
