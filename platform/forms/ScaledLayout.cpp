/*
 * Records widget sizes and positions once, then recomputes them from that record whenever the text
 * scale changes. Each pass starts from the designed numbers, not the current ones, so rounding
 * does not add up. The record holds plain pointers: the widgets must stay alive while changes are
 * followed, and those in a Gtk::Fixed must keep that parent.
 */
#include "platform/forms/ScaledLayout.h"

#include <gtkmm/fixed.h>
#include <gtkmm/settings.h>

#include <cmath>

namespace {
// gtk-xft-dpi is in 1024ths of a dot per inch.
constexpr double defaultXftDpi = 96.0 * 1024;

// Negative values, such as −1 for no size request, pass unscaled; 75 at a factor of 1.25 gives
// 93.75, rounded to 94.
int scaled(int designed, double factor) { return designed < 0 ? designed : int(std::lround(designed * factor)); }
}

ScaledLayout::ScaledLayout(Gtk::Window& form)
{
    if (Gtk::Widget* child = form.get_child())
        collect(*child);
    apply();
    dpiChanged_ = Gtk::Settings::get_default()->property_gtk_xft_dpi().signal_changed().connect(
        sigc::mem_fun(*this, &ScaledLayout::apply));
}

// The settings object outlives the form, so a later change would otherwise call apply on a
// destroyed object.
ScaledLayout::~ScaledLayout() { dpiChanged_.disconnect(); }

double ScaledLayout::textScaleFactor()
{
    // For example, 122880 / 98304 gives 1.25.
    const int dpi = Gtk::Settings::get_default()->property_gtk_xft_dpi().get_value();
    return dpi > 0 ? dpi / defaultXftDpi : 1.0;
}

void ScaledLayout::collect(Gtk::Widget& widget)
{
    Designed entry{&widget, -1, -1, false, 0, 0};
    widget.get_size_request(entry.width, entry.height);
    if (auto* fixed = dynamic_cast<Gtk::Fixed*>(widget.get_parent())) {
        entry.inFixed = true;
        entry.x = fixed->child_property_x(widget).get_value();
        entry.y = fixed->child_property_y(widget).get_value();
    }
    if (entry.width >= 0 || entry.height >= 0 || entry.inFixed)
        designed_.push_back(entry);
    if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children())
            collect(*child);
}

void ScaledLayout::apply()
{
    const double factor = textScaleFactor();
    for (const Designed& entry : designed_) {
        entry.widget->set_size_request(scaled(entry.width, factor), scaled(entry.height, factor));
        if (entry.inFixed)
            static_cast<Gtk::Fixed*>(entry.widget->get_parent())->move(*entry.widget, scaled(entry.x, factor), scaled(entry.y, factor));
    }
}
