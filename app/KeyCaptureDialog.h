#pragma once
// A small dialog that asks the user to press the new key for looking up the selected word. A key that the
// desktop already uses for something else is named and not taken; the dialog then waits for another.
#include <gtkmm/dialog.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <functional>
#include <string>

class KeyCaptureDialog {
public:
    // usedBy: what else the key (GTK's accelerator form) is bound to, named for the user; empty when free.
    KeyCaptureDialog(Gtk::Window& parent, std::function<std::string(const std::string&)> usedBy);

    // Shows the dialog over its parent; Esc or closing it cancels.
    void open();
    Gtk::Dialog& dialog() { return dialog_; }
    // What the dialog says now.
    std::string message() const { return message_.get_text(); }

    // A free key was pressed (GTK's accelerator form, "<Primary><Alt>l"); the dialog has closed.
    sigc::signal<void(const std::string&)>& signalChosen() { return chosen_; }

private:
    bool keyPressed(GdkEventKey* event);

    Gtk::Dialog dialog_;
    Gtk::Label message_;
    std::function<std::string(const std::string&)> usedBy_;
    sigc::signal<void(const std::string&)> chosen_;
};
