#include "platform/forms/TabListButton.h"

#include "platform/core/Assert.h"

#include <algorithm>

TabListButton::TabListButton() : mark_("▼")
{
    // A character rather than the theme's arrow icon, which would load the SVG loader into the process.
    add(mark_);
    mark_.show();
    set_relief(Gtk::RELIEF_NONE);
    set_focus_on_click(false);
    set_tooltip_text("すべてのサイト");
    get_accessible()->set_name("すべてのサイト");
    get_style_context()->add_class("tab-list");
    set_popup(list_);
    set_no_show_all(true); // shown by the strip only when its tabs do not fit
}

void TabListButton::insertItem(int index, const std::string& caption)
{
    WL_ASSERT(index >= 0 && index <= static_cast<int>(items_.size()));
    auto* item = Gtk::manage(new Gtk::RadioMenuItem(group_, caption));
    marking_ = true;
    item->set_active(items_.empty()); // as the strip: its first tab is the selected one
    marking_ = false;
    // Also raised for the item that loses the mark, and when the mark is set from code.
    item->signal_activate().connect([this, item] {
        if (marking_ || !item->get_active())
            return;
        const auto at = std::find(items_.begin(), items_.end(), item);
        if (at != items_.end())
            chosen_.emit(static_cast<int>(at - items_.begin()));
    });
    list_.insert(*item, index);
    item->show();
    items_.insert(items_.begin() + index, item);
}

void TabListButton::markSelected(int index)
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        return;
    marking_ = true;
    items_[index]->set_active(true);
    marking_ = false;
}

void TabListButton::removeAllItems()
{
    for (Gtk::MenuItem* item : items_)
        list_.remove(*item); // managed: freed as it leaves the menu
    items_.clear();
    group_ = Gtk::RadioMenuItem::Group();
}
