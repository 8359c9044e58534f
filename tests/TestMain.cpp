#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager exists for the whole run, as in the application: the parameter tree, timers and
// asynchronous updates rely on it.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
