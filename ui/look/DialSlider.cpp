#include "ui/look/DialSlider.h"

#include "ui/look/MouseRules.h"

namespace pelto::lush
{
DialSlider::DialSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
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
} // namespace pelto::lush
