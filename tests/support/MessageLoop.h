#pragma once
// Waits on the message thread that end when their condition holds, never after a fixed time.
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace testsupport
{
// How long a wait may take before it counts as failed. A loaded machine can take seconds where a quiet one
// takes milliseconds; a wait ends as soon as its condition holds, so a passing run never waits this long.
constexpr int patienceMs = 30000;

// Runs the message loop until the condition holds; false if it still does not after timeoutMs.
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = patienceMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return condition();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Delivers every message posted before the call: JUCE's message queue is first in, first out, so once a
// message posted now has run, so have all of those before it (asynchronous updates, callAsync, repaints).
inline bool deliverPosted()
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return waitFor ([delivered] { return *delivered; });
}
} // namespace testsupport
