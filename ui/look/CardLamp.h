#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// The round on/off lamp in the corner of an effect card: a click switches the stage on or off (on release
// over the lamp). Lit, it glows in the signature hue; off, it is a dark well with a thin ring that brightens
// under the mouse.
class CardLamp : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    CardLamp (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& title);
    ~CardLamp() override;

    juce::RangedAudioParameter* param = nullptr; // the stage's on switch; the editor reads it
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hover = false;

    // The lamp's square: at most 14 px, centred.
    static juce::Rectangle<float> lampSquare (int width, int height);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardLamp)
};
