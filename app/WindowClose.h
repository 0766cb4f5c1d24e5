#pragma once
// Closing the main window: its size is stored for the next start and the window hides, which ends the program.
// A size that cannot be stored is shown once, and the window closes all the same: a settings file that cannot
// be written must not leave the user without a way to quit.
#include <functional>
#include <sigc++/connection.h>

namespace Gtk {
class Window;
}
class Preferences;

class WindowClose {
public:
    // preferences: where the size is kept; borrowed. endWork: runs before the window hides (ends what waits in a
    // nested loop).
    WindowClose(Gtk::Window& window, Preferences& preferences, std::function<void()> endWork);
    ~WindowClose();
    WindowClose(const WindowClose&) = delete;
    WindowClose& operator=(const WindowClose&) = delete;

    // Gives the window the size stored by the last close, no smaller than one pixel each way.
    void restoreSize();

private:
    bool close();

    Gtk::Window& window_;
    Preferences& preferences_;
    std::function<void()> endWork_;
    bool closing_ = false;
    sigc::connection deleteEvent_;
};
