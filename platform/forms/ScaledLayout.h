#pragma once
// A form's designed pixel geometry grown with the desktop's text-scaling factor (GTK's gtk-xft-dpi, which
// GNOME's "Large Text" raises), so that its fixed controls stay as large as the text they hold, as a form laid
// out for 96 dpi is scaled on a larger setting. The size requests of the form's widgets and the positions
// in its fixed containers are the designed ones at a factor of 1.
#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <vector>

class ScaledLayout {
public:
    // Takes the form's geometry as it stands now as the designed one (the window's own minimum size
    // excepted: it is the window's rule, not a control's), applies the current factor and follows changes.
    explicit ScaledLayout(Gtk::Window& form);
    ~ScaledLayout();
    ScaledLayout(const ScaledLayout&) = delete;
    ScaledLayout& operator=(const ScaledLayout&) = delete;

    // gtk-xft-dpi over 96 dpi; 1 when the desktop sets none.
    static double textScaleFactor();

private:
    struct Designed {
        Gtk::Widget* widget;
        int width, height; // size request, −1 where none
        bool inFixed;
        int x, y;
    };
    void collect(Gtk::Widget& widget);
    void apply();

    std::vector<Designed> designed_;
    sigc::connection dpiChanged_;
};
