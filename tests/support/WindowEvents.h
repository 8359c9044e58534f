#pragma once
// X events that Xlib has already read from the X server's connection but JUCE has not handled yet.
//
// JUCE handles X events when the connection has data to read. A round trip that Xlib makes for JUCE (a focus
// or pointer query, a check for a finished shared-memory paint) reads every event waiting on the connection
// into Xlib's own queue, and those events then wait there, unhandled, until more data comes in. A test that
// waits for the effect of an event (the window's focus event) would wait for as long as nothing else arrives.
namespace testsupport
{
// Hands every event in Xlib's queue to JUCE, as new data on the connection would. Nothing without a display.
void handleQueuedWindowEvents();
} // namespace testsupport
