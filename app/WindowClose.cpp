/*
 * Carries the window's size from one run to the next: restoreSize() applies the stored size, and
 * close(), called by the delete event, stores the current one, ends the work and hides the window.
 */
#include "app/WindowClose.h"

#include "platform/desktop/ErrorDisplay.h"
#include "settings/Preferences.h"

#include <gtkmm/window.h>

#include <algorithm>
#include <exception>
#include <utility>

WindowClose::WindowClose(Gtk::Window& window, Preferences& preferences, std::function<void()> endWork)
    : window_(window), preferences_(preferences), endWork_(std::move(endWork))
{
    deleteEvent_ = window_.signal_delete_event().connect([this](GdkEventAny*) { return close(); });
}

WindowClose::~WindowClose() { deleteEvent_.disconnect(); }

void WindowClose::restoreSize()
{
    // GTK accepts only sizes above zero.
    window_.resize(std::max(1, preferences_.windowWidth()), std::max(1, preferences_.windowHeight()));
}

bool WindowClose::close()
{
    // A close asked for while the error below is shown changes nothing: the window is closing already.
    if (closing_)
        return true;
    closing_ = true;
    int width = 0;
    int height = 0;
    window_.get_size(width, height);
    try {
        preferences_.setWindowWidth(width);
        preferences_.setWindowHeight(height);
    } catch (...) {
        showException(std::current_exception());
    }
    // Reached even when storing the size failed, so that error cannot keep the window open.
    endWork_();
    window_.hide(); // ends the program
    closing_ = false;
    return true;
}
