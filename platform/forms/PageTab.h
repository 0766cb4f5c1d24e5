#pragma once
// One tab of the tab strip: a flat radio button that screen readers know as a page tab, selected while it is
// the active one (a radio button's own accessible says "radio button" and "checked").
#include <glibmm/extraclassinit.h>
#include <gtkmm/radiobutton.h>
#include <string>

class PageTabClassInit : public Glib::ExtraClassInit {
protected:
    PageTabClassInit();
};

class PageTab : public PageTabClassInit, public Gtk::RadioButton {
public:
    PageTab(Gtk::RadioButton::Group& group, const std::string& caption);
};
