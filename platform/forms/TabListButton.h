#pragma once
// The drop-down list of all tabs at the end of a tab strip whose tabs do not fit: any tab is a click away.
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/menuitem.h>
#include <string>
#include <vector>

class TabListButton : public Gtk::MenuButton {
public:
    TabListButton();

    // index in 0..the number of items.
    void insertItem(int index, const std::string& caption);
    void removeAllItems();
    Gtk::Menu& list() { return list_; }
    Gtk::MenuItem& item(int index) { return *items_.at(index); }

    // Raised with the index of the item that the user chose.
    sigc::signal<void(int)>& signalChosen() { return chosen_; }

private:
    Gtk::Label mark_;
    Gtk::Menu list_;
    std::vector<Gtk::MenuItem*> items_; // owned by list_
    sigc::signal<void(int)> chosen_;
};
