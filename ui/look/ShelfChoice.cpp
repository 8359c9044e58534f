/*
 * Ties one choice parameter to a field and its caption. Painting, hovering and clicking all take
 * the field's rectangle from field(), so the area that reacts is the area drawn. No choice text is
 * cached here: paint reads the current name from the parameter each time, and the attachment's
 * callback only asks for a repaint.
 */
#include "ui/look/ShelfChoice.h"

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"
#include "ui/look/MouseRules.h"

ShelfChoice::ShelfChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& labelText)
    : label (labelText), param (pelto::controls::findChoice (tree, paramId))
{
    // With no matching parameter there is no attachment, and mouseDown then opens no menu.
    if (param != nullptr)
        attachment = std::make_unique<juce::ParameterAttachment> (*param, [this] (float) { repaint(); });
}

ShelfChoice::~ShelfChoice() = default;

juce::Font ShelfChoice::font (const juce::String& text)
{
    return pelto::controls::choiceFont (text);
}

juce::Rectangle<float> ShelfChoice::field() const
{
    return pelto::controls::choiceField (getWidth(), param);
}

void ShelfChoice::mouseMove (const juce::MouseEvent& e)
{
    pelto::controls::setHover (*this, hover, field().contains (e.position));
}

void ShelfChoice::mouseExit (const juce::MouseEvent&)
{
    pelto::controls::setHover (*this, hover, false);
}

void ShelfChoice::mouseDown (const juce::MouseEvent& e)
{
    if (param == nullptr || pelto::controls::isPopupClick (e.mods) || ! field().contains (e.position))
        return;
    pelto::controls::showChoiceMenu (*this);
}

juce::MouseCursor ShelfChoice::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}

void ShelfChoice::paint (juce::Graphics& g)
{
    const auto text = pelto::controls::currentChoiceName (param);
    pelto::controls::paintChoice (g, field(), text, font (text), { hover, false, true });

    // The caption takes the bottom 14 px, or the full height of a component that is lower than
    // that.
    const int lh = std::min (getHeight(), 14);
    g.setFont (Fonts::forRole (pelto::tokens::type::label));
    g.setColour (hover ? Theme::ink1 : pelto::tokens::type::label.colour);
    g.drawText (label, juce::Rectangle<int> (0, getHeight() - lh, getWidth(), lh), juce::Justification::centred, false);
}
