/*
 * Adapts juce::Slider by settling at each press whether it is a menu click or a drag, and how far
 * a drag must travel. popupClick carries that decision from mouseDown to mouseUp.
 */
#include "ui/look/DialSlider.h"

#include <cmath>

#include "ui/look/MouseRules.h"

namespace pelto::lush
{
DialSlider::DialSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Runs clockwise from lower left over the top to lower right; `true` stops the dial at its
    // ends.
    setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    setMouseDragSensitivity (dragDistance);
}

DialSlider::~DialSlider() = default;

void DialSlider::mouseDown (const juce::MouseEvent& e)
{
    if (pelto::controls::isPopupClick (e.mods))
    {
        popupClick = true;
        return;
    }

    popupClick = false;
    fineDrag = pelto::controls::isFineAdjust (e.mods);
    // Set on each press, so a fine drag, five times longer for the same change, does not carry
    // over to the next.
    setMouseDragSensitivity (fineDrag ? fineDragDistance : dragDistance);
    juce::Slider::mouseDown (e);
}

void DialSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (popupClick)
        return;
    if (isEnabled())
        juce::Slider::mouseDrag (e);
}

void DialSlider::mouseUp (const juce::MouseEvent& e)
{
    // The slider never saw this press begin, so it must not see it end.
    if (! popupClick)
        juce::Slider::mouseUp (e);
    popupClick = false;
}

bool DialSlider::hitTest (int x, int y)
{
    if (diameter <= 0)
        return juce::Slider::hitTest (x, y);

    const int left = (getWidth() - diameter) / 2;
    const int top = (getHeight() - diameter) / 2;
    return x >= left && x < left + diameter && y >= top && y < top + diameter;
}

float arcOriginFor (const juce::NormalisableRange<float>& range)
{
    const float start = range.start, end = range.end;
    // For -12..+24 the sum 12 exceeds 0.36, so the arc starts at 0.
    if (start < 0.0f && end > 0.0f && std::abs (start + end) <= 0.01f * (end - start))
        return juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (0.0f));
    return 0.0f;
}

void followParameter (DialSlider& dial, const juce::RangedAudioParameter& parameter)
{
    const auto* p = &parameter;
    // Call this after creating the attachment, which installs its own text function. The lambdas
    // keep a pointer, so the parameter must outlive their use.
    dial.textFromValueFunction = [p] (double value) { return koband::formatValue (*p, (float) value); };
    dial.partsFromValue = [p] (double value) { return koband::formatParts (*p, (float) value); };
    dial.arcOrigin = arcOriginFor (parameter.getNormalisableRange());
    dial.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));
}
} // namespace pelto::lush
