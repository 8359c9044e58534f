#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/FxCell.h"

namespace koband
{
// The pill that switches an effect stage on or off, at the head of its card: a lamp dot and the caption in
// capitals, lit in the card's hue while the stage runs. A click toggles it; each toggle is its own undo step.
class StageLamp : public FxCell
{
public:
    StageLamp (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& caption,
               juce::Colour colour);
    ~StageLamp() override;

    juce::String caption; // upper-cased
    juce::Colour colour;
    juce::Rectangle<float> pill;
    juce::TextButton button; // invisible: holds the toggle state and takes the clicks
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;

    static juce::Font pillFont();

    void paint (juce::Graphics& g) override;
    void resized() override;
    int preferredWidth() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageLamp)
};
} // namespace koband
