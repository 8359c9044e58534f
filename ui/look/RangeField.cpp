/*
 * Edits a semitone parameter through a small text field. The parameter holds the value: handlers
 * write through the attachment, whose callback repaints and then calls onChange, so changes from
 * the host take the same path as the user's. A drag keeps one gesture open from mouseDown to
 * mouseUp, while a double-click or a wheel step is a complete gesture of its own.
 */
#include "ui/look/RangeField.h"

#include <cmath>

#include "ui/look/Fonts.h"
#include "ui/look/Theme.h"
#include "ui/look/MouseRules.h"

namespace
{
// Drag, double-click and wheel all pass their result through here before writing it, whatever
// range the parameter itself has.
float clampToField (float v)
{
    return juce::jlimit ((float) RangeField::lowest, (float) RangeField::highest, v);
}
} // namespace

RangeField::RangeField (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, const juce::String& tooltip)
    : param (apvts.getParameter (paramId))
{
    setTooltip (tooltip);
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    // The attachment exists exactly when param does, so handlers that have checked the attachment
    // may use param without another test.
    if (param != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float)
        {
            repaint();
            // onChange may still be empty, as it is when the constructor asks for the initial
            // update.
            if (onChange)
                onChange();
        });
        attachment->sendInitialUpdate();
    }
}

RangeField::~RangeField() = default;

float RangeField::value() const
{
    return param != nullptr ? param->convertFrom0to1 (param->getValue()) : 0.0f;
}

float RangeField::dragTarget (float startValue, float dy)
{
    // Counts from the press point rather than the last event, so rounding never adds up and
    // dragging back restores the start value. Moving up 10 px gives -10 / 4 = -2.5, rounded to -3,
    // which raises the value by 3.
    const float steps = std::round ((float) juce::roundToInt (dy) / 4.0f);
    return clampToField (startValue - steps);
}

juce::String RangeField::textFor (float v)
{
    // Rounding comes before the sign is chosen, so -0.4 shows as "0" and never as a signed zero.
    const int n = juce::roundToInt (v);
    if (n == 0)
        return "0";
    if (n > 0)
        return "+" + juce::String (n);
    return juce::String::charToString ((juce::juce_wchar) 0x2212) + juce::String (-n);
}

void RangeField::mouseEnter (const juce::MouseEvent&) { repaint(); }
void RangeField::mouseExit (const juce::MouseEvent&) { repaint(); }

void RangeField::mouseDown (const juce::MouseEvent& e)
{
    if (attachment == nullptr || pelto::controls::isPopupClick (e.mods))
        return;
    dragStart = value();
    dragging = true;
    attachment->beginGesture();
}

void RangeField::mouseDrag (const juce::MouseEvent& e)
{
    // A pop-up click or a field without a parameter never sets the flag, so no value is sent
    // outside an open gesture.
    if (! dragging)
        return;
    attachment->setValueAsPartOfGesture (dragTarget (dragStart, e.position.y - e.mouseDownPosition.y));
}

void RangeField::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    attachment->endGesture();
}

void RangeField::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (attachment == nullptr || pelto::controls::isPopupClick (e.mods))
        return;
    attachment->setValueAsCompleteGesture (clampToField (param->convertFrom0to1 (param->getDefaultValue())));
}

void RangeField::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A sideways scroll is not a step: it goes on to the parent (a scrolling view, say).
    if (attachment == nullptr || wheel.deltaY == 0.0f)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // Only the direction of the scroll counts, not its size: each event with a vertical part moves
    // the value by one, stopping at the ends.
    attachment->setValueAsCompleteGesture (clampToField (value() + (wheel.deltaY > 0.0f ? 1.0f : -1.0f)));
}

void RangeField::paintField (juce::Graphics& g, bool hot)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (hot ? 26 : 10)));
    g.fillRoundedRectangle (bounds, 3.0f);

    g.setColour (hot ? Theme::ink1 : Theme::ink2);
    g.setFont (Fonts::forRole (pelto::tokens::type::value, 11.0f));
    g.drawText (textFor (value()), bounds, juce::Justification::centred, false);
}

void RangeField::paint (juce::Graphics& g)
{
    paintField (g, isMouseOverOrDragging());
}
