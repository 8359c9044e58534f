#pragma once

#include "ui/look/KobandLookAndFeel.h"

namespace koband::editor
{
// The product's look-and-feel as JUCE's default for as long as this object lives. Whatever has no
// look-and-feel of its own draws with it: the pop-up menus, message boxes, the standalone window's title bar
// with its Options button and the audio settings. It also makes default fonts the embedded faces everywhere,
// since JUCE finds the typeface of every font through the default look-and-feel only.
//
// Create it before any component and end it after the last one is gone: the application holds it around its
// window.
class AppLookAndFeel
{
public:
    AppLookAndFeel();
    ~AppLookAndFeel();

    KobandLookAndFeel& get() noexcept { return lookAndFeel; }

private:
    KobandLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (AppLookAndFeel)
};
} // namespace koband::editor
