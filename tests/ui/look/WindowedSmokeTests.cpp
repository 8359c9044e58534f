#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The virtual display that the windowed tests run on gives a real window with a peer and keyboard focus.
TEST (WindowedDisplay, ShowsAWindowThatTakesFocus)
{
    juce::TextEditor field;
    field.setBounds (0, 0, 120, 24);
    field.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    field.setVisible (true);
    field.grabKeyboardFocus();
    for (int i = 0; i < 50 && ! field.hasKeyboardFocus (true); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    ASSERT_NE (field.getPeer(), nullptr);
    EXPECT_TRUE (field.hasKeyboardFocus (true));
}
