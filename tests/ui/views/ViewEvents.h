#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse events and key presses for driving a view's handlers directly, without a window.
namespace viewtest
{
inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

// An event at `position` whose press was at `down`, in the component's own coordinates.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                 juce::ModifierKeys mods = leftButton, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, down, now, clicks, position != down);
}

inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = leftButton)
{
    return mouseAt (c, position, position, mods);
}

// A press and release at the same point or from one point to another.
template <typename View>
void click (View& v, juce::Point<float> down, juce::Point<float> up, juce::ModifierKeys mods = leftButton)
{
    v.mouseDown (mouseAt (v, down, down, mods));
    v.mouseUp (mouseAt (v, up, down, mods));
}

template <typename View>
void click (View& v, juce::Point<float> at, juce::ModifierKeys mods = leftButton)
{
    click (v, at, at, mods);
}

inline juce::KeyPress key (int code, juce::ModifierKeys mods = {})
{
    return juce::KeyPress (code, mods, 0);
}
} // namespace viewtest
