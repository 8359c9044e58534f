#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

// A pop-up menu as plain data, so what a menu offers (ids, texts, ticks, which items are enabled) can be
// decided and tested apart from showing it.
namespace koband::editor
{
struct MenuItem
{
    enum class Kind
    {
        item,
        header,
        separator
    };

    Kind kind = Kind::item;
    int id = 0;
    juce::String text;
    bool enabled = true;
    bool ticked = false;

    static MenuItem entry (int id, const juce::String& text, bool enabled = true, bool ticked = false)
    {
        return { Kind::item, id, text, enabled, ticked };
    }
    static MenuItem sectionHeader (const juce::String& text) { return { Kind::header, 0, text, true, false }; }
    static MenuItem separator() { return { Kind::separator, 0, {}, true, false }; }
};

using MenuModel = std::vector<MenuItem>;

juce::PopupMenu toPopupMenu (const MenuModel& model);

// The item with this id, or null.
const MenuItem* findItem (const MenuModel& model, int id);
} // namespace koband::editor
