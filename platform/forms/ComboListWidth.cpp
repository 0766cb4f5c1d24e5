#include "platform/forms/ComboListWidth.h"

#include <gtkmm/combobox.h>

#include <algorithm>

namespace {
// What the list's frame and a row's padding add around the text.
constexpr int rowFrame = 24;
}

void keepListWithinBox(Gtk::ComboBox& box)
{
    for (Gtk::CellRenderer* cell : box.get_cells())
        cell->set_property("ellipsize", Pango::ELLIPSIZE_END);
    // The box's width follows the text scale, so the rows follow the box.
    box.signal_size_allocate().connect([&box](Gtk::Allocation& allocation) {
        for (Gtk::CellRenderer* cell : box.get_cells())
            cell->set_fixed_size(std::max(1, allocation.get_width() - rowFrame), -1);
    });
}
