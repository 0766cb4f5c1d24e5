#pragma once
// The site editor: the catalogue's sites in a list (add, remove, move up and down) and the selected one's name, URL
// template (tried out with "試す"), script, character set, zoom, style sheet, forced dark and user agent. OK writes
// the settings file's [Sites] section and nothing else of it; a site with a problem is refused in the form first.
#include "search/Site.h"
#include "search/SitesSection.h"

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

class Preferences;

class SiteEditor : public Gtk::Window {
public:
    // Builds the form, hidden, from its form description; the caller owns it. preferences: the settings file
    // whose sites it edits, and the zoom of every site shown for a site without its own; borrowed.
    static SiteEditor* create(const Preferences& preferences);
    SiteEditor(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, const Preferences& preferences);

    // Shows the sites of the settings file over owner and returns once the form is closed; true when OK wrote them.
    bool edit(Gtk::Window& owner);
    // Loads the file's sites and shows the form, without waiting (edit does both and waits).
    void open(Gtk::Window& owner);

    const std::vector<SiteEntry>& entries() const { return entries_; }
    // The site being edited, with the word box's word, should be looked up.
    sigc::signal<void(const Site&)>& signalTry() { return try_; }
    // OK wrote the sites.
    sigc::signal<void()>& signalSaved() { return saved_; }

    // Controls, owned by the form.
    Gtk::TreeView* SiteList;
    Gtk::Button* AddButton;
    Gtk::Button* RemoveButton;
    Gtk::Button* UpButton;
    Gtk::Button* DownButton;
    Gtk::Entry* NameEntry;
    Gtk::Entry* UrlEntry;
    Gtk::Button* TryButton;
    Gtk::Entry* ScriptEntry;
    Gtk::Button* ScriptChooseButton;
    Gtk::Entry* EncodingEntry;
    Gtk::CheckButton* ZoomCheck;
    Gtk::SpinButton* ZoomSpin;
    Gtk::Entry* StyleEntry;
    Gtk::Button* StyleChooseButton;
    Gtk::CheckButton* DarkCheck;
    Gtk::Entry* UserAgentEntry;
    Gtk::Label* ProblemLabel;
    Gtk::Button* OKButton;
    Gtk::Button* CancelButton;

    int selectedIndex() const { return current_; }
    void select(int index);

private:
    void fillList();
    void showSelected();
    void takeFields();
    void add();
    void remove();
    void move(int by);
    void tryOut();
    void confirm();
    void chooseFile(Gtk::Entry& entry, const char* title, const char* pattern);
    void showProblem(const std::string& text);
    Site siteOf(const SiteEntry& entry) const;

    const Preferences& preferences_;
    Glib::RefPtr<Gtk::ListStore> store_;
    std::vector<SiteEntry> entries_;
    std::string path_;
    int current_ = -1;
    bool showing_ = false; // the fields are being filled from an entry, not edited
    bool written_ = false;
    sigc::signal<void(const Site&)> try_;
    sigc::signal<void()> saved_;
};
