#include "platform/forms/TabControl.h"

#include "platform/forms/PageTab.h"
#include "platform/core/Assert.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/window.h>

#include <algorithm>

TabControl::TabControl(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>&)
    : Gtk::Box(object), stripRow_(Gtk::ORIENTATION_HORIZONTAL, 0), strip_(Gtk::ORIENTATION_HORIZONTAL, 0)
{
    get_style_context()->add_class("tab-control");
    strip_.get_style_context()->add_class("tab-strip");
    // Many sites must not widen the window: the strip scrolls sideways instead.
    stripScroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
    stripScroller_.set_propagate_natural_height(true);
    stripScroller_.add(strip_);
    stripScroller_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
    stripScroller_.signal_scroll_event().connect(sigc::mem_fun(*this, &TabControl::onStripScroll), false);
    // The strip's width or the tabs' sizes changed: the list is needed or not, the selected tab must stay in sight.
    stripScroller_.get_hadjustment()->signal_changed().connect(sigc::mem_fun(*this, &TabControl::onStripResized));
    // Scrolled by anyone (GTK itself brings a focused tab into sight): the strip begins at a whole tab again.
    stripScroller_.get_hadjustment()->signal_value_changed().connect([this] {
        int left = 0;
        int right = 0;
        if (tabList_.get_visible() && tabSpan(firstTabInSight(), left, right)
            && left != int(stripScroller_.get_hadjustment()->get_value()))
            showFrom(firstTabInSight());
        else
            fitWholeTabs();
    });
    tabList_.signalChosen().connect([this](int index) {
        if (index >= 0 && index < count())
            tabs_[index]->set_active(true); // as a click on the tab: a change searches
    });
    // A new width of the row leaves the strip's margin from the old one until it is measured again.
    stripRow_.signal_size_allocate().connect([this](Gtk::Allocation&) {
        if (!refit_.connected())
            refit_ = Glib::signal_idle().connect([this] {
                revealSelected();
                return false;
            });
    });
    stripRow_.pack_start(stripScroller_, Gtk::PACK_EXPAND_WIDGET);
    stripRow_.pack_start(tabList_, Gtk::PACK_SHRINK);
    pack_start(stripRow_, Gtk::PACK_SHRINK);
    reorder_child(stripRow_, 0);
    stripRow_.show();
    stripScroller_.show_all();
    atk_object_set_role(strip_.get_accessible()->gobj(), ATK_ROLE_PAGE_TAB_LIST);
    strip_.signal_focus().connect(sigc::mem_fun(*this, &TabControl::onStripFocus), false);
}

TabControl::~TabControl()
{
    refit_.disconnect();
    remargin_.disconnect();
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
    tabList_.insertItem(index, caption);
}

void TabControl::removeAllTabs()
{
    for (Gtk::RadioButton* tab : tabs_)
        strip_.remove(*tab);
    tabs_.clear();
    group_ = Gtk::RadioButton::Group(); // the next first tab starts a group of its own, selected
    tabList_.removeAllItems();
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
    if (!tab->get_active())
        return;
    tabList_.markSelected(selectedIndex());
    revealSelected();
    if (!selectingFromCode_)
        change_.emit();
}

bool TabControl::tabSpan(int index, int& left, int& right) const
{
    int top = 0;
    // Before the strip is laid out the tabs have no place yet; the strip's first layout comes back here.
    if (index < 0 || index >= count() || !tabs_[index]->translate_coordinates(const_cast<Gtk::Box&>(strip_), 0, 0, left, top))
        return false;
    right = left + tabs_[index]->get_allocated_width();
    return true;
}

int TabControl::firstTabInSight() const
{
    const double value = stripScroller_.get_hadjustment()->get_value();
    for (int i = 0; i < count(); ++i) {
        int left = 0;
        int right = 0;
        if (tabSpan(i, left, right) && left >= value - 0.5)
            return i;
    }
    return 0;
}

int TabControl::stripRoom() const
{
    // From the row, whose width the margin below does not change: the strip's own lags behind a new margin.
    const int listWidth = tabList_.get_visible()
        ? tabList_.get_allocated_width() + tabList_.get_margin_start() + tabList_.get_margin_end()
        : 0;
    return std::max(0, stripRow_.get_allocated_width() - listWidth);
}

void TabControl::showFrom(int first)
{
    // The last tabs fill the room: scrolling stops once the last one is in sight.
    int lastFirst = count() - 1;
    int lastLeft = 0;
    int lastRight = 0;
    if (!tabSpan(count() - 1, lastLeft, lastRight))
        return;
    for (int k = count() - 1; k >= 0; --k) {
        int left = 0;
        int right = 0;
        if (!tabSpan(k, left, right) || lastRight - left > stripRoom())
            break;
        lastFirst = k;
    }
    int left = 0;
    int right = 0;
    if (tabSpan(std::clamp(first, 0, std::max(0, lastFirst)), left, right))
        stripScroller_.get_hadjustment()->set_value(left);
    fitWholeTabs();
}

void TabControl::fitWholeTabs()
{
    // Where the tabs do not fit, the strip shows only whole ones: the room after the last of them stays empty
    // rather than showing a tab cut through its caption.
    int unused = 0;
    if (tabList_.get_visible()) {
        const int room = stripRoom();
        int first = firstTabInSight();
        int firstLeft = 0;
        int end = 0;
        if (tabSpan(first, firstLeft, end)) {
            int shown = end;
            for (int i = first + 1; i < count(); ++i) {
                int left = 0;
                int right = 0;
                if (!tabSpan(i, left, right) || right - firstLeft > room)
                    break;
                shown = right;
            }
            unused = std::max(0, room - (shown - firstLeft));
        }
    }
    // Not while GTK lays the strip out, which is when most of this runs: a new margin would be lost then.
    if (stripScroller_.get_margin_end() == unused || (remargin_.connected() && newMargin_ == unused))
        return;
    newMargin_ = unused;
    remargin_.disconnect();
    remargin_ = Glib::signal_idle().connect([this] {
        stripScroller_.set_margin_end(newMargin_);
        return false;
    });
}

void TabControl::revealSelected()
{
    const int selected = selectedIndex();
    int left = 0;
    int right = 0;
    if (!tabSpan(selected, left, right))
        return;
    const double value = stripScroller_.get_hadjustment()->get_value();
    if (left < value) {
        showFrom(selected);
        return;
    }
    if (right > value + stripRoom()) {
        // The first tab from which the selected one still fits.
        int first = selected;
        for (int k = selected - 1; k >= 0; --k) {
            int kLeft = 0;
            int kRight = 0;
            if (!tabSpan(k, kLeft, kRight) || right - kLeft > stripRoom())
                break;
            first = k;
        }
        showFrom(first);
        return;
    }
    fitWholeTabs();
}

void TabControl::onStripResized()
{
    auto strip = stripScroller_.get_hadjustment();
    tabList_.set_visible(strip->get_upper() > stripRoom());
    revealSelected();
}

bool TabControl::onStripScroll(GdkEventScroll* event)
{
    // An ordinary wheel turns vertically; the strip only moves sideways, a tab at a time.
    double steps = 0;
    if (event->direction == GDK_SCROLL_UP)
        steps = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        steps = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_x == 0)
        steps = event->delta_y;
    if (steps == 0)
        return false;
    showFrom(firstTabInSight() + (steps < 0 ? -1 : 1));
    return true;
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
