#include "platform/TabControl.h"

#include "platform/PageTab.h"
#include "platform/core/Assert.h"

#include <gtkmm/window.h>

#include <algorithm>

TabControl::TabControl(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Box(object), strip_(Gtk::ORIENTATION_HORIZONTAL, 0)
{
    get_style_context()->add_class("tab-control");
    strip_.get_style_context()->add_class("tab-strip");
    // Many sites must not widen the window: the strip scrolls sideways instead.
    stripScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    stripScroller_.set_propagate_natural_height(true);
    stripScroller_.add(strip_);
    pack_start(stripScroller_, Gtk::PACK_SHRINK);
    reorder_child(stripScroller_, 0);
    stripScroller_.show_all();
    atk_object_set_role(strip_.get_accessible()->gobj(), ATK_ROLE_PAGE_TAB_LIST);
    strip_.signal_focus().connect(sigc::mem_fun(*this, &TabControl::onStripFocus), false);
}

void TabControl::insertTab(int index, const std::string& caption)
{
    WL_ASSERT(index >= 0 && index <= count());
    auto* tab = Gtk::manage(new PageTab(group_, caption));
    tab->set_mode(false); // drawn as a button, not as a radio mark
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->set_focus_on_click(false);
    tab->signal_toggled().connect([this, tab] { onToggled(tab); });
    strip_.pack_start(*tab, Gtk::PACK_SHRINK);
    strip_.reorder_child(*tab, index);
    tab->show();
    selectingFromCode_ = true;
    tab->set_active(tabs_.empty()); // a radio group activates its first member; later ones join unselected
    selectingFromCode_ = false;
    tabs_.insert(tabs_.begin() + index, tab);
}

std::string TabControl::caption(int index) const { return tabs_.at(index)->get_label(); }

int TabControl::selectedIndex() const
{
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i]->get_active())
            return static_cast<int>(i);
    return -1;
}

void TabControl::setSelectedIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    selectingFromCode_ = true;
    tabs_[index]->set_active(true);
    selectingFromCode_ = false;
}

void TabControl::onToggled(Gtk::RadioButton* tab)
{
    if (tab->get_active() && !selectingFromCode_)
        change_.emit();
}

bool TabControl::onStripFocus(Gtk::DirectionType direction)
{
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    const auto focused = std::find(tabs_.begin(), tabs_.end(), focus);
    const int selected = selectedIndex();
    switch (direction) {
    case Gtk::DIR_TAB_FORWARD:
    case Gtk::DIR_TAB_BACKWARD:
        if (focused != tabs_.end() || selected < 0) {
            g_signal_stop_emission_by_name(strip_.gobj(), "focus");
            return false; // Tab leaves the strip from whichever tab
        }
        tabs_[selected]->grab_focus(); // Tab enters the strip at the selected tab
        return true;
    case Gtk::DIR_LEFT:
    case Gtk::DIR_RIGHT: {
        if (focused == tabs_.end())
            return false;
        // As a click does: the neighbouring tab is selected, and the change searches.
        const int next = int(focused - tabs_.begin()) + (direction == Gtk::DIR_RIGHT ? 1 : -1);
        if (next >= 0 && next < count()) {
            tabs_[next]->grab_focus();
            tabs_[next]->set_active(true);
        }
        return true; // the ends keep the focus, as a notebook's tabs do
    }
    default:
        return false;
    }
}
