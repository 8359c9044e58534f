#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// A pill toggle on a sound card (the output guard's on switch): a lamp dot and the caption in capitals, lit in
// the card's hue when on. It toggles only when both the press and the release are on the pill.
class GuardSwitch : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    GuardSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& label,
                 juce::Colour hue);
    ~GuardSwitch() override;

    juce::String label; // upper-cased
    juce::Colour hue;
    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hover = false, pressed = false;

    // The pill: as wide as the caption plus 32 px, centred in the 42 px band.
    juce::Rectangle<float> pillArea() const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardSwitch)
};
