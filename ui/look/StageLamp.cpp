/*
 * Lays a see-through button over a pill that the component paints itself. A click flips the
 * button, its attachment carries the flip to the parameter, and paint reads the state back from
 * the button, so the drawn lamp follows clicks and parameter changes alike.
 */
#include "ui/look/StageLamp.h"

#include <cmath>

#include "ui/look/ControlRules.h"
#include "ui/look/Controls.h"
#include "ui/look/Fonts.h"

namespace koband
{
StageLamp::StageLamp (juce::AudioProcessorValueTreeState& tree, const juce::String& paramId, const juce::String& captionText,
                      juce::Colour colourToUse)
    : caption (captionText.toUpperCase()), colour (colourToUse)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    button.setTooltip (captionText);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addAndMakeVisible (button);

    // Without a parameter the button stays unbound and toggles only itself.
    if (tree.getParameter (paramId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, paramId, button);

    // Hover, press and toggle changes all arrive here. The pill is drawn by this component and not
    // by the button, so it needs its own repaint.
    button.onStateChange = [this] { repaint(); };
}

StageLamp::~StageLamp() = default;

juce::Font StageLamp::pillFont()
{
    return Fonts::forRole (pelto::controls::type::pill, 0.0f);
}

void StageLamp::resized()
{
    pill = pelto::controls::centredField (getWidth(), pelto::controls::textWidth (pillFont(), caption), 32.0f);
    button.setBounds (pill.toNearestInt());
}

void StageLamp::paint (juce::Graphics& g)
{
    const auto state = button.getState();
    pelto::controls::paintPill (g, pill, caption, pillFont(), button.getToggleState(), colour,
                                { state != juce::Button::buttonNormal, state == juce::Button::buttonDown, ! off });
}

int StageLamp::preferredWidth() const
{
    const float tw = pelto::controls::textWidth (pillFont(), caption);
    // A caption 40.3 px wide gives 41 + 32 = 73, and 81 with the outer 8 px. One 10 px wide gives
    // 42, is raised to 48 and ends at 56.
    const int t = (int) std::ceil (std::ceil (tw) + 32.0f);
    return std::max (t, 48) + 8;
}
} // namespace koband
