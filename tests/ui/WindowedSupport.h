#pragma once
// What the windowed tests share: waits that end when their condition holds (never after a fixed time), and
// windows that the window system has really focused before a test puts the keyboard focus anywhere.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessageLoop.h"
#include "support/WindowEvents.h"

namespace windowed
{
using testsupport::deliverPosted;
using testsupport::patienceMs;
using testsupport::waitFor;

// Shows a component as a window of its own and waits until the window system has given that window the
// keyboard focus and JUCE has handled the focus event that follows.
//
// Until JUCE has handled it, that event is still on its way, and when it comes JUCE hands the keyboard focus
// to the window's first focusable component (ComponentPeer::handleFocusGain, with no component that had the
// focus before), taking it from whatever a test focused meanwhile. So nothing may be focused before the event
// is through. The event is seen by its effect: for the wait the window's own component wants the focus, so
// JUCE gives the focus to it; afterwards it wants the focus as before, and nothing holds the focus.
inline ::testing::AssertionResult showFocused (juce::Component& top, int styleFlags)
{
    const bool wantedFocus = top.getWantsKeyboardFocus();
    top.setWantsKeyboardFocus (true);
    juce::Component::unfocusAllComponents();
    top.addToDesktop (styleFlags);
    top.setVisible (true);
    auto* peer = top.getPeer();
    if (peer == nullptr)
        return ::testing::AssertionFailure() << "the component got no window";

    // The window is mapped some time after it is shown; the focus can be given only once it is.
    const bool focused = waitFor ([peer]
    {
        if (peer->isFocused())
            return true;
        peer->grabFocus();
        return false;
    });
    // The focus query above reads the focus event into Xlib's queue, where JUCE does not see it until more data
    // comes in on the connection; JUCE is handed the queued events each turn.
    const bool handled = focused && waitFor ([&top]
    {
        testsupport::handleQueuedWindowEvents();
        return top.hasKeyboardFocus (false);
    });
    top.setWantsKeyboardFocus (wantedFocus);
    juce::Component::unfocusAllComponents();
    if (! focused)
        return ::testing::AssertionFailure() << "the window system never gave the window the keyboard focus";
    if (! handled)
        return ::testing::AssertionFailure() << "the window's focus event never reached JUCE";
    return ::testing::AssertionSuccess();
}

// A component shown as a focused window (showFocused) for the object's lifetime: ASSERT_TRUE (window.ready).
struct Shown
{
    explicit Shown (juce::Component& c, int styleFlags = 0) : component (c), ready (showFocused (c, styleFlags)) {}
    ~Shown() { component.removeFromDesktop(); }

    juce::Component& component;
    ::testing::AssertionResult ready;
};
} // namespace windowed
