#include "platform/TabControl.h"

#include "platform/core/Assert.h"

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
}

void TabControl::insertTab(int index, const std::string& caption)
{
    WL_ASSERT(index >= 0 && index <= count());
    auto* tab = Gtk::manage(new Gtk::RadioButton(group_, caption));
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
