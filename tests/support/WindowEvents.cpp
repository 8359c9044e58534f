// JUCE's X11 declarations are in its public header only on request.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "support/WindowEvents.h"

namespace testsupport
{
void handleQueuedWindowEvents()
{
    auto* windows = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windows != nullptr ? windows->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    // The connection's own callback: it reads on while Xlib holds events, whether or not the socket has data.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (
        juce::X11Symbols::getInstance()->xConnectionNumber (display));
}
} // namespace testsupport
