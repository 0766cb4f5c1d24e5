#pragma once
// A selection handed over to be looked up (from the command line or the desktop's shortcut). Some desktops hand
// a selection only to the window that has the focus (GNOME on Wayland does so with the primary selection), so
// it is read once the window has the focus, never before: at once when the window is active, else in its next
// activation (before the word box takes the focus, and with it the primary selection), or when the wait for
// that activation is over.
#include "platform/desktop/Clipboard.h"

#include <sigc++/connection.h>

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Widget;
class Window;
}

class HandedSelection {
public:
    // How long the window's focus is waited for, in milliseconds: a desktop that only lets the window ask for
    // attention gives it none.
    static constexpr int focusWaitMs = 2000;

    // lookUp gets the text read: at most its first 127 bytes. The word box's own selection (its text, selected
    // whenever it takes the focus) is none that was handed over: it counts as an empty selection.
    HandedSelection(Gtk::Window& window, Gtk::Widget& wordBox, std::function<void(const std::string& text)> lookUp);
    ~HandedSelection();
    HandedSelection(const HandedSelection&) = delete;
    HandedSelection& operator=(const HandedSelection&) = delete;

    // Reads the selection, or, when it holds no word and clipboardWhenEmpty is set, the clipboard; a second
    // request before the first has been read replaces it.
    void lookUp(Clipboard::Selection selection, bool clipboardWhenEmpty);
    // For the activation routine, before it moves the focus: carries out the waiting request; false without one.
    bool runPending();
    // While the selection's owner is asked: events go on meanwhile, and the activation routine must then leave
    // the word box alone, whose focus would take the primary selection before its answer has come.
    bool reading() const { return reading_; }

private:
    struct Request {
        Clipboard::Selection selection;
        bool clipboardWhenEmpty;
    };
    void read(const Request& request);
    bool ownSelection(Clipboard::Selection selection) const;

    Gtk::Window& window_;
    Gtk::Widget& wordBox_;
    std::function<void(const std::string&)> lookUp_;
    std::optional<Request> pending_;
    bool reading_ = false;
    sigc::connection waitOver_;
};
