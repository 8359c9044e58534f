/*
 * Converts menu data into a JUCE popup in model order and looks entries up by id.
 */
#include "ui/editor/MenuModel.h"

namespace koband::editor
{
juce::PopupMenu toPopupMenu (const MenuModel& model)
{
    juce::PopupMenu menu;
    for (const auto& item : model)
    {
        switch (item.kind)
        {
            case MenuItem::Kind::header:    menu.addSectionHeader (item.text); break;
            case MenuItem::Kind::separator: menu.addSeparator(); break;
            case MenuItem::Kind::item:      menu.addItem (item.id, item.text, item.enabled, item.ticked); break;
        }
    }
    return menu;
}

// Headers and separators carry id 0, hence the check of the kind. The pointer refers into the
// model and is valid only while that stays unchanged.
const MenuItem* findItem (const MenuModel& model, int id)
{
    for (const auto& item : model)
        if (item.kind == MenuItem::Kind::item && item.id == id)
            return &item;
    return nullptr;
}
} // namespace koband::editor
