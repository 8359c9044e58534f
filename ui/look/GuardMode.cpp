/*
 * Draws up to two options of a choice parameter as stacked segments and writes the clicked one
 * back. Hovering and clicking both go through segAt, which uses the same area, font, labels and
 * style as paint, so the segment that lights up is the one that gets picked. resized sets the area
 * and the vertical style, so it has to run before either is used.
 */
#include "ui/look/GuardMode.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"

GuardMode::GuardMode (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& labelText,
                      juce::Colour hueToUse)
    : label (labelText), hue (hueToUse), param (pelto::controls::findChoice (tree, paramId))
{
    setTooltip ("Clip shaves peaks off instantly (transparent below 0 dBFS). Limit turns the whole hit down just "
                "enough, with no latency.");
    if (param != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
}

GuardMode::~GuardMode() = default;

juce::Font GuardMode::segmentFont()
{
    return Fonts::forRole (pelto::controls::type::segmentVertical, 0.0f);
}

juce::StringArray GuardMode::labels() const
{
    juce::StringArray result;
    if (param != nullptr)
        for (int i = 0; i < std::min (2, param->choices.size()); ++i)
            result.add (param->choices[i]);
    return result;
}

int GuardMode::segAt (juce::Point<float> p) const
{
    return pelto::controls::segmentAt (segmentArea, segmentFont(), labels(), p, style);
}

int GuardMode::selected() const
{
    return param != nullptr ? param->getIndex() : 0;
}

void GuardMode::resized()
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float lh = std::min (h, 14.0f);
    labelArea = { 0.0f, h - lh, w, lh };
    style.vertical = true;
    // The segments leave at least 2 px free on each side: a width of 80 gives 66 px starting at x
    // = 7, a width of 60 gives 56 px starting at x = 2.
    const float aw = std::min (66.0f, w - 4.0f);
    segmentArea = { (w - aw) / 2.0f, 3.0f, aw, 42.0f };
}

void GuardMode::mouseMove (const juce::MouseEvent& e)
{
    const int s = segAt (e.position);
    // Repaints only when the pointer crosses into another segment, not on every move.
    if (s != hoverSegment)
    {
        hoverSegment = s;
        repaint();
    }
}

void GuardMode::mouseExit (const juce::MouseEvent&)
{
    if (hoverSegment != -1)
    {
        hoverSegment = -1;
        repaint();
    }
}

void GuardMode::mouseUp (const juce::MouseEvent& e)
{
    const int s = segAt (e.position);
    // The place of the release alone decides. A release on the segment already selected ends here,
    // so it starts no parameter gesture.
    if (param == nullptr || pelto::controls::isPopupClick (e.mods) || s < 0 || s == param->getIndex())
        return;
    pelto::controls::setInOneGesture (*param, param->convertTo0to1 ((float) s));
}

juce::MouseCursor GuardMode::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}

void GuardMode::paint (juce::Graphics& g)
{
    pelto::controls::paintSegments (g, segmentArea, labels(), segmentFont(), selected(), hoverSegment, hue, style);

    g.setFont (Fonts::forRole (pelto::tokens::type::label));
    g.setColour (hoverSegment >= 0 ? Theme::ink1 : pelto::tokens::type::label.colour);
    g.drawText (label, labelArea, juce::Justification::centred, false);
}
