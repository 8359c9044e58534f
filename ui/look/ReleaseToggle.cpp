/*
 * Flips a parameter when the mouse is released over the button, so dragging off before letting go
 * cancels the click. The attachment only repaints, which keeps the display right when the value
 * changes elsewhere.
 */
#include "ui/look/ReleaseToggle.h"

#include "ui/look/ControlRules.h"
#include "ui/look/MouseRules.h"

ReleaseToggle::ReleaseToggle (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId)
    : param (tree.getParameter (paramId))
{
    if (param != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
}

ReleaseToggle::~ReleaseToggle() = default;

void ReleaseToggle::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void ReleaseToggle::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void ReleaseToggle::mouseUp (const juce::MouseEvent& e)
{
    if (param == nullptr || pelto::controls::isPopupClick (e.mods))
        return;
    const auto p = e.getEventRelativeTo (this).getPosition();
    // JUCE sends the release to the pressed component even outside it, hence the test. Right and
    // bottom edges are excluded.
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
        pelto::controls::setInOneGesture (*param, pelto::controls::toggled (*param));
}

juce::MouseCursor ReleaseToggle::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}
