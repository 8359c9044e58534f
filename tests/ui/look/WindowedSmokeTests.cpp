#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/ui/WindowedSupport.h"

// The virtual display that the windowed tests run on gives a real window with a peer and keyboard focus.
TEST (WindowedDisplay, ShowsAWindowThatTakesFocus)
{
    juce::TextEditor field;
    field.setBounds (0, 0, 120, 24);
    windowed::Shown window (field, juce::ComponentPeer::windowHasTitleBar);
    ASSERT_TRUE (window.ready);
    ASSERT_NE (field.getPeer(), nullptr);
    field.grabKeyboardFocus();
    EXPECT_TRUE (field.hasKeyboardFocus (true));
}
