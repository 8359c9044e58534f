#pragma once

#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

// What the card lamp and the piano toggle share: a small switch bound to one on/off parameter that brightens
// under the mouse and toggles when the button is released over it (one gesture; a pop-up click, a release
// outside or a missing parameter does nothing). It shows the pointing hand and repaints when the parameter
// changes from anywhere.
class ReleaseToggle : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    ReleaseToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId);
    ~ReleaseToggle() override;

    juce::RangedAudioParameter* param = nullptr; // null when the tree has no such parameter
    std::unique_ptr<juce::ParameterAttachment> attachment;
    bool hover = false;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    juce::MouseCursor getMouseCursor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReleaseToggle)
};
