#pragma once

#include "ui/look/ReleaseToggle.h"

// The round on/off lamp in the corner of an effect card: a click switches the stage on or off (on release
// over the lamp). Lit, it glows in the signature hue; off, it is a dark well with a thin ring that brightens
// under the mouse. The editor reads `param` to know whether the card's stage runs.
class CardLamp : public ReleaseToggle
{
public:
    CardLamp (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& title);
    ~CardLamp() override;

    // The lamp's square: at most 14 px, centred.
    static juce::Rectangle<float> lampSquare (int width, int height);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardLamp)
};
