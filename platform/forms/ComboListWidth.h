#pragma once
// A combo box's drop-down list as wide as the box: longer rows end in "…" instead of widening the list (a
// menu takes its rows' full width, up to the screen's).
namespace Gtk {
class ComboBox;
}

void keepListWithinBox(Gtk::ComboBox& box);
