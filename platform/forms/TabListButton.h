#pragma once
// The drop-down list of all tabs at the end of a tab strip whose tabs do not fit: any tab is a click away, and
// the selected one is marked.
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/radiomenuitem.h>
#include <string>
#include <vector>

class TabListButton : public Gtk::MenuButton {
public:
    TabListButton();

    // index in 0..the number of items.
    void insertItem(int index, const std::string& caption);
    void removeAllItems();
    Gtk::Menu& list() { return list_; }
    Gtk::RadioMenuItem& item(int index) { return *items_.at(index); }
    // Marks the item of the selected tab; raises no chosen event.
    void markSelected(int index);

    // Raised with the index of the item that the user chose.
    sigc::signal<void(int)>& signalChosen() { return chosen_; }

private:
    Gtk::Label mark_;
    Gtk::Menu list_;
    Gtk::RadioMenuItem::Group group_;
    std::vector<Gtk::RadioMenuItem*> items_; // owned by list_
    bool marking_ = false;
    sigc::signal<void(int)> chosen_;
};
