#pragma once

#include "ui/look/ReleaseToggle.h"

// The header's "Piano" toggle, with a small keyboard icon: on, each MIDI key plays its own pitch; off, every
// key plays the same drum. A click switches it (on release over the button).
class PianoButton : public ReleaseToggle
{
public:
    PianoButton (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId);
    ~PianoButton() override;

    // Where the icon starts: the icon, a 7 px gap and the text, centred as a group.
    static float groupLeft (int width, float textWidth);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoButton)
};
