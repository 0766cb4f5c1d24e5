#include "app/ClipboardHold.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

ClipboardHold::ClipboardHold(Gtk::Window& window) : window_(window)
{
    activeChanged_ = window_.property_is_active().signal_changed().connect(sigc::mem_fun(*this, &ClipboardHold::activeChanged));
}

ClipboardHold::~ClipboardHold()
{
    activeChanged_.disconnect();
    release_.disconnect();
}

void ClipboardHold::holdForNextActivation()
{
    if (window_.is_active())
        return;
    holding_ = true;
    release_.disconnect();
}

void ClipboardHold::activeChanged()
{
    if (!holding_)
        return;
    if (!window_.is_active()) {
        holding_ = false;
        release_.disconnect();
        return;
    }
    // One activation runs the routine several times: from the window, from its word box's focus-in and, once
    // the focus changes are handled, from the application's check in an idle call; release after all of them.
    if (!release_.connected())
        release_ = Glib::signal_idle().connect([this] {
            holding_ = false;
            return false;
        }, Glib::PRIORITY_LOW);
}
