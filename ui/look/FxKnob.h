#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ui/look/DialSlider.h"
#include "ui/look/FxCell.h"

namespace koband
{
// A compact dial cell on an effect or envelope card: the 42 px dial at the top, its value with the unit
// under it and the caption below. Drag (Ctrl for fine steps), scroll, or double-click back to the default;
// each drag is its own undo step. Dimmed when its stage is off.
class FxKnob : public FxCell
{
public:
    FxKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& caption,
            juce::Colour hue);
    ~FxKnob() override;

    juce::String caption;
    juce::RangedAudioParameter* param = nullptr;
    pelto::lush::DialSlider dial;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    // The dial component's bounds in a cell `width` wide: the 42 px face centred at (width / 2, 24).
    static juce::Rectangle<int> dialBounds (int width);

    // Paints the value row and the caption, the caption bright when hot.
    void paintWith (juce::Graphics& g, bool hot);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int preferredWidth() const override;
    void offChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxKnob)
};
} // namespace koband
