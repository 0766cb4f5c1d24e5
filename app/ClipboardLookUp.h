#pragma once
// Coming back to the main window: the clipboard's word goes into the word box and is searched, as the settings
// say, and the box gets the focus. A word handed over on the command line wins over the clipboard's for the
// activation that follows it; the program's own drop-down lists and menus closing are no coming back.
#include "app/ClipboardHold.h"
#include "app/HandedSelection.h"
#include "platform/desktop/Clipboard.h"

#include <functional>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <string>

namespace Gtk {
class Window;
}
class Preferences;
class WordBox;

class ClipboardLookUp {
public:
    // Runs on the window's activation and on the word box's focus-in; search: searches the word box's text.
    // preferences: the clipboard switches, read at each run; borrowed.
    // search looks a word up (and puts it into the word box).
    ClipboardLookUp(Gtk::Window& window, WordBox& wordBox, const Preferences& preferences,
        std::function<void(const std::string& word)> search);
    ~ClipboardLookUp();
    ClipboardLookUp(const ClipboardLookUp&) = delete;
    ClipboardLookUp& operator=(const ClipboardLookUp&) = delete;

    // The routine itself, also for the application's activation: takes the clipboard's word (and searches it) as
    // the settings say, then focuses the word box.
    void run();
    // A word handed over on the command line: searched as a typed word confirmed with Enter. It stays in the
    // word box when the window's activation follows, whatever the clipboard holds.
    void lookUpHandedWord(const std::string& word);
    // The selection's text, handed over on the command line, is taken and searched as a clipboard word is, once
    // the window has the focus. With clipboardWhenEmpty (the desktop's shortcut), a selection without a word
    // gives way to the clipboard's word.
    void lookUpHandedSelection(Clipboard::Selection selection, bool clipboardWhenEmpty = false);
    // After each whole run of the routine (its search, if any, made).
    sigc::signal<void()>& signalRan() { return ran_; }

private:
    void activeChanged();

    Gtk::Window& window_;
    WordBox& wordBox_;
    const Preferences& preferences_;
    std::function<void(const std::string& word)> search_;
    ClipboardHold hold_;
    HandedSelection handed_;
    // One of the program's own drop-down lists or menus holds the keyboard, which leaves the window inactive
    // meanwhile: its closing is no coming back to the window.
    bool deactivatedByOwnPopup_ = false;
    sigc::connection activeChanged_;
    sigc::connection focusIn_;
    sigc::signal<void()> ran_;
};
