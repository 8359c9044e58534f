/*
 * Joins a dial child with a value row and a caption that the cell paints itself. The dial holds
 * the value and takes the drags; its change callback and its forwarded mouse events make the cell
 * repaint what lies below it.
 */
#include "ui/look/FxKnob.h"

#include "ui/look/Fonts.h"
#include "ui/look/ReadoutPill.h"

namespace koband
{
FxKnob::FxKnob (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& captionText,
                juce::Colour hue)
    : caption (captionText), param (tree.getParameter (paramId))
{
    dial.setColour (juce::Slider::rotarySliderFillColourId, hue);
    addAndMakeVisible (dial);

    // Without a parameter the dial stays unbound.
    if (param != nullptr)
    {
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (tree, paramId, dial);
        pelto::lush::followParameter (dial, *param);
    }

    dial.onValueChange = [this] { repaint(); };
    // The dial covers the top of the cell and gets the mouse there, so its enter and exit events
    // are needed here to refresh the caption.
    dial.addMouseListener (this, false);
}

FxKnob::~FxKnob()
{
    dial.removeMouseListener (this);
}

juce::Rectangle<int> FxKnob::dialBounds (int width)
{
    // The 54 px square is the 42 px face with 6 px around it. In a cell 62 px wide, x is 10 - 6 =
    // 4, which puts the face at 10 to 52.
    return { (width - 42) / 2 - 6, -3, 54, 54 };
}

void FxKnob::resized()
{
    dial.diameter = 42;
    dial.setBounds (dialBounds (getWidth()));
}

void FxKnob::mouseEnter (const juce::MouseEvent&) { repaint(); }
void FxKnob::mouseExit (const juce::MouseEvent&) { repaint(); }

void FxKnob::paint (juce::Graphics& g)
{
    paintWith (g, dial.isMouseOverOrDragging());
}

void FxKnob::paintWith (juce::Graphics& g, bool hot)
{
    if (param != nullptr)
    {
        const auto v = dial.getValue();
        const pelto::lush::ReadoutFonts fonts { Fonts::forRole (pelto::tokens::type::value, 0.0f),
                                                Fonts::forRole (pelto::tokens::type::unit, 0.0f) };
        pelto::lush::paintReadout (g, { 0.0f, 48.0f, (float) getWidth(), 15.0f }, dial.partsFromValue (v),
                                   pelto::lush::narrowParts (*param, (float) v), fonts, off);
    }
    drawCaption (g, caption, hot);
}

int FxKnob::preferredWidth() const
{
    return std::max (captionWidth (caption), 50) + 6;
}

void FxKnob::offChanged()
{
    // The dial has its own dimmed flag, so `off` must be copied to it.
    dial.dimmed = off;
    dial.repaint();
}
} // namespace koband
