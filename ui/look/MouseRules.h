#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The two modifier rules every control and view follows, decided here once.
// On Linux JUCE maps the command key to Ctrl and reports only the right button as a pop-up-menu click, so
// the pop-up click is the right button and fine adjustment is Ctrl: taking "control-click" as a pop-up click
// as well would make every fine drag a pop-up click.
namespace pelto::controls
{
// The press is a pop-up-menu click (controls ignore it; the preset bar's Dice region opens its menu).
inline bool isPopupClick (const juce::ModifierKeys& mods) noexcept
{
    return mods.isPopupMenu();
}

// Mouse adjustments are five times finer while this holds.
inline bool isFineAdjust (const juce::ModifierKeys& mods) noexcept
{
    return mods.isCommandDown();
}
} // namespace pelto::controls
