#include "platform/forms/FocusOrder.h"

#include <gtkmm/window.h>

#include <algorithm>

FocusOrder::FocusOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order)
    : container_(container), order_(std::move(order))
{
    container_.signal_focus().connect(sigc::mem_fun(*this, &FocusOrder::onFocus), false);
}

bool FocusOrder::onFocus(Gtk::DirectionType direction)
{
    if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
        return false; // arrows keep GTK's own handling
    std::vector<Gtk::Widget*> sequence = order_;
    if (direction == Gtk::DIR_TAB_BACKWARD)
        std::reverse(sequence.begin(), sequence.end());
    // The part that holds the focus now moves it within itself first, then the parts after it get their turn.
    Gtk::Widget* focus = nullptr;
    if (auto* window = dynamic_cast<Gtk::Window*>(container_.get_toplevel()))
        focus = window->get_focus();
    auto current = std::find_if(sequence.begin(), sequence.end(), [&](Gtk::Widget* part) {
        return focus && (focus == part || focus->is_ancestor(*part));
    });
    auto next = current == sequence.end() ? sequence.begin() : current;
    for (; next != sequence.end(); ++next) {
        if ((*next)->is_visible() && (*next)->is_sensitive() && (*next)->child_focus(direction))
            return true;
    }
    // Leaves the container: its parent moves on (the window starts over), without GTK's own order having a go.
    g_signal_stop_emission_by_name(container_.gobj(), "focus");
    return false;
}
