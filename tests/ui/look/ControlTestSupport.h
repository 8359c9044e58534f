#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <optional>

#include "engine/ParameterLayout.h"
#include "support/MessageLoop.h"
#include "support/NullProcessor.h"

// A parameter tree with the product's real parameters, gesture counting and synthesised mouse events, for
// tests of the controls without the whole processor.
namespace controltest
{
// Counts the change gestures that begin and end on every parameter of a tree.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (juce::AudioProcessor& processor) : params (processor.getParameters())
    {
        for (auto* p : params)
            p->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* p : params)
            p->removeListener (this);
    }

    int begun = 0, ended = 0, changes = 0;

private:
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }

    juce::Array<juce::AudioProcessorParameter*> params;
};

struct Tree
{
    testsupport::NullProcessor processor;
    juce::UndoManager undo;
    juce::AudioProcessorValueTreeState apvts { processor, &undo, "PARAMETERS", koband::makeParameterLayout() };

    juce::RangedAudioParameter& param (const juce::String& id) { return *apvts.getParameter (id); }

    float real (const juce::String& id) { auto& p = param (id); return p.convertFrom0to1 (p.getValue()); }

    void set (const juce::String& id, float real)
    {
        auto& p = param (id);
        p.setValueNotifyingHost (p.convertTo0to1 (real));
    }
};

// A mouse event on `component` at a position in its own coordinates.
inline juce::MouseEvent mouse (juce::Component& component, juce::Point<float> position,
                               juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                               int clicks = 1, std::optional<juce::Point<float>> downAt = std::nullopt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 1.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, downAt.value_or (position), now, clicks, false);
}

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys right { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys none {};

inline juce::MouseWheelDetails wheel (float dx, float dy)
{
    juce::MouseWheelDetails w;
    w.deltaX = dx;
    w.deltaY = dy;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    return w;
}

// The component painted with its children on an opaque background.
inline juce::Image snapshot (juce::Component& component, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, true);
    return image;
}

using testsupport::deliverPosted;
using testsupport::waitFor;
} // namespace controltest
