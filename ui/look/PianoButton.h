#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// The header's "Piano" toggle, with a small keyboard icon: on, each MIDI key plays its own pitch; off, every
// key plays the same drum. A click switches it (on release over the button).
class PianoButton : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    PianoButton (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId);
    ~PianoButton() override;

    juce::RangedAudioParameter* param = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hover = false;

    // Where the icon starts: the icon, a 7 px gap and the text, centred as a group.
    static float groupLeft (int width, float textWidth);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoButton)
};
