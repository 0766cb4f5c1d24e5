#pragma once
// Tab and Shift+Tab through a container's children in a designed order. GTK goes by position on screen, and
// the forms' designed order differs from it (the tab strip before the word box above it, the dialog's
// buttons before the check boxes above them); GTK 3 has deprecated its own focus chains.
#include <gtkmm/container.h>
#include <vector>

class FocusOrder {
public:
    // order: children of container (or widgets inside them), first to last; others are never focused by Tab.
    FocusOrder(Gtk::Container& container, std::vector<Gtk::Widget*> order);
    FocusOrder(const FocusOrder&) = delete;
    FocusOrder& operator=(const FocusOrder&) = delete;

private:
    bool onFocus(Gtk::DirectionType direction);

    Gtk::Container& container_;
    std::vector<Gtk::Widget*> order_;
};
