#pragma once

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/look/ValueText.h"

namespace pelto::lush
{
// The rotary slider inside every knob and FX knob: a 270 degree vertical-drag dial drawn by the
// look-and-feel, with a fixed drawn size, a greyed state, an arc origin and its value as number and unit.
class DialSlider : public juce::Slider
{
public:
    DialSlider();
    ~DialSlider() override;

    int diameter = 0;         // the dial's side in pixels; 0 or less fits the bounds
    bool dimmed = false;      // draw greyed (an FX knob whose stage is off)
    float arcOrigin = 0.0f;   // 0..1 position on the sweep from which the value arc is drawn
    std::function<Parts (double)> partsFromValue;
    bool popupClick = false;  // the current press is a pop-up-menu click and is ignored
    bool fineDrag = false;    // the current press started with the command key held

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;

    static constexpr int dragDistance = 280;
    static constexpr int fineDragDistance = 1400;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialSlider)
};

// Where a range's value arc starts: at its zero when the range runs symmetrically about zero (within 1 % of
// its span), so -24..+24 draws from the top; otherwise at the start of the sweep.
float arcOriginFor (const juce::NormalisableRange<float>& range);

// Makes a dial that a slider attachment binds to `parameter` show it: the value text and parts of the
// parameter, the arc origin of its range, and a double-click (or alt-click) back to its default.
void followParameter (DialSlider& dial, const juce::RangedAudioParameter& parameter);
} // namespace pelto::lush
