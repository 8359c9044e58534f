#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The A/B mix fader: a horizontal track that runs from the Layer A colour to the Layer B colour, and a raised
// thumb the user drags (or double-clicks back to the centre, where both layers play at full level).
class Crossfader : public juce::Slider
{
public:
    Crossfader();
    ~Crossfader() override;

    // The thumb's rectangle for a value's x position in a fader `height` high.
    static juce::Rectangle<float> thumbAt (float valueX, int height);

    // Paints the track and the thumb at a value's x position, the thumb brighter when hot.
    void paintAt (juce::Graphics& g, float valueX, bool hot);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Crossfader)
};
