/*
 * Flips a parameter with a click on a pill. mouseDown arms `pressed`, and mouseUp clears it and
 * toggles only if it was armed. pillArea gives the one shape used for hover, press, release and
 * painting, so they cannot drift apart. The lit state is read from the parameter on each paint,
 * and the attachment asks for a repaint when it changes.
 */
#include "ui/look/GuardSwitch.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"

GuardSwitch::GuardSwitch (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& labelText,
                          juce::Colour hueToUse)
    : label (labelText.toUpperCase()), hue (hueToUse), param (tree.getParameter (paramId))
{
    setTooltip ("Output guard on/off. On, nothing leaves the plug-in above 0 dBFS.");
    if (param != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
}

GuardSwitch::~GuardSwitch() = default;

juce::Rectangle<float> GuardSwitch::pillArea() const
{
    const auto font = Fonts::forRole (pelto::controls::type::pill, 0.0f);
    return pelto::controls::centredField (getWidth(), pelto::controls::textWidth (font, label), 32.0f);
}

void GuardSwitch::mouseMove (const juce::MouseEvent& e)
{
    // The component can be larger than the pill, so hover follows the pointer's position instead
    // of the enter event.
    pelto::controls::setHover (*this, hover, pillArea().contains (e.position));
}

void GuardSwitch::mouseExit (const juce::MouseEvent&)
{
    pelto::controls::setHover (*this, hover, false);
}

void GuardSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (pelto::controls::isPopupClick (e.mods) || ! pillArea().contains (e.position))
        return;
    pressed = true;
    repaint();
}

void GuardSwitch::mouseUp (const juce::MouseEvent& e)
{
    // The flag is copied and cleared before any test, so a release off the pill also ends the
    // pressed look.
    const bool was = pressed;
    pressed = false;
    repaint();
    if (param != nullptr && was && ! pelto::controls::isPopupClick (e.mods) && pillArea().contains (e.position))
        pelto::controls::setInOneGesture (*param, pelto::controls::toggled (*param));
}

juce::MouseCursor GuardSwitch::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}

void GuardSwitch::paint (juce::Graphics& g)
{
    pelto::controls::paintPill (g, pillArea(), label, Fonts::forRole (pelto::controls::type::pill, 0.0f),
                                pelto::controls::isOn (param), hue, { hover, pressed, true });
}
