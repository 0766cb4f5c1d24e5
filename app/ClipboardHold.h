#pragma once
// A word handed over from the command line wins over the clipboard's word for the activation that follows it:
// bringing the window forward must not replace the word by whatever the clipboard holds.
#include <sigc++/connection.h>

namespace Gtk {
class Window;
}

class ClipboardHold {
public:
    explicit ClipboardHold(Gtk::Window& window);
    ~ClipboardHold();
    ClipboardHold(const ClipboardHold&) = delete;
    ClipboardHold& operator=(const ClipboardHold&) = delete;

    // Until the window's next activation has run its course; nothing when the window is active already, as no
    // activation follows then.
    void holdForNextActivation();
    // Whether the activation routine leaves the clipboard alone now.
    bool holding() const { return holding_; }

private:
    void activeChanged();

    Gtk::Window& window_;
    bool holding_ = false;
    sigc::connection activeChanged_;
    sigc::connection release_;
};
