#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The square play button in the corner of a layer pane: a click auditions that layer alone. Its rim and glow
// light up in the layer's colour when a hit of the layer plays (the editor's clock pushes the fading level
// into `flash`), and brighten under the mouse and while pressed.
class TriggerPad : public juce::Button
{
public:
    TriggerPad (const juce::String& tooltip, juce::Colour accent);
    ~TriggerPad() override;

    float flash = 0.0f;   // the glow level 0..1, written only by the editor's clock
    const juce::Colour accent;

    // The glow level drawn: the flash plus 0.6 while pressed or 0.22 while hovered, clamped to 0..1.
    static float level (float flash, bool highlighted, bool down);

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerPad)
};
