/*
 * Shows a choice parameter as a field over a caption and opens the menu of choices on a press. The
 * parameter is looked up once, in the constructor, and may be null, which the mouse and width code
 * test for. The current choice is not stored: painting reads it from the parameter, so a change
 * needs no more than the repaint that the attachment asks for.
 */
#include "ui/look/FxChoice.h"

#include <cmath>

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/MouseRules.h"

namespace koband
{
FxChoice::FxChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& captionText)
    : caption (captionText), param (pelto::controls::findChoice (tree, paramId))
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (param != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
}

FxChoice::~FxChoice() = default;

juce::Font FxChoice::fontFor (const juce::String& text)
{
    return pelto::controls::choiceFont (text);
}

juce::Rectangle<float> FxChoice::field() const
{
    return pelto::controls::choiceField (getWidth(), param);
}

void FxChoice::mouseEnter (const juce::MouseEvent&) { repaint(); }
void FxChoice::mouseExit (const juce::MouseEvent&) { repaint(); }

void FxChoice::mouseDown (const juce::MouseEvent& e)
{
    if (param == nullptr || pelto::controls::isPopupClick (e.mods))
        return;
    pelto::controls::showChoiceMenu (*this);
}

void FxChoice::paint (juce::Graphics& g)
{
    paintWith (g, isMouseOver (true), isMouseButtonDown());
}

void FxChoice::paintWith (juce::Graphics& g, bool hover, bool down)
{
    const auto text = pelto::controls::currentChoiceName (param);
    pelto::controls::paintChoice (g, field(), text, fontFor (text), { hover, down, ! off });
    drawCaption (g, caption, hover);
}

int FxChoice::preferredWidth() const
{
    float m = 0.0f;
    // The widest of all choices counts, not the current one, so the cell keeps its width when the
    // choice changes. With a widest name of 40.2 px, m is 41 + 28 = 69 and the field asks for 73.
    if (param != nullptr)
        for (const auto& name : param->choices)
            m = std::max (m, std::ceil (pelto::controls::textWidth (fontFor (name), name)) + 28.0f);
    const int c = captionWidth (caption) + 6;
    return std::max (std::max ((int) std::ceil (m), 52) + 4, c);
}
} // namespace koband
