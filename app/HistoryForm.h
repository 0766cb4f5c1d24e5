#pragma once
// The history window: the look-ups newest first, narrowed by what is typed into its search entry (a part of the
// word or of the page's text), looked up again with Enter or a double-click, deleted with Delete, all cleared
// after a question, and written out as a tab-separated file through the desktop's file chooser.
#include "browser/LookUpMemory.h"

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <sigc++/signal.h>

#include <string>
#include <vector>

class THistoryFormUI : public Gtk::Window {
public:
    // Builds the window, hidden, from its form description, showing memory's history; the caller owns it.
    static THistoryFormUI* create(LookUpMemory& memory);
    THistoryFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder);

    // Shows the window beside owner with the search entry focused, the list fresh.
    void open(Gtk::Window& owner);
    // The look-ups listed, top to bottom.
    const std::vector<LookUp>& listed() const { return rows_; }
    // Raised with a look-up to be made again in the main window.
    sigc::signal<void(const LookUpRecord&)>& signalLookUpAgain() { return lookUpAgain_; }

    void deleteSelected();
    // Asks first; true when the history was cleared.
    bool clearAll();
    // Writes the look-ups to path as a tab-separated file; false (and a note in the window) when it failed.
    bool exportTo(const std::string& path);

    // The most rows listed; the newest are, and the search finds the others.
    static constexpr std::size_t maxRows = 1000;

    // Components, owned by the window.
    Gtk::SearchEntry* SearchEntry;
    Gtk::TreeView* LookUpList;
    Gtk::Label* NoteLabel;
    Gtk::Button* DeleteButton;
    Gtk::Button* ClearButton;
    Gtk::Button* ExportButton;
    Gtk::Button* CloseButton;

private:
    void refresh();
    void onRecorded();
    void showNote(const std::string& text);
    void chooseExportFile();
    bool onKey(GdkEventKey* event);

    LookUpMemory* memory_ = nullptr;
    Glib::RefPtr<Gtk::ListStore> model_;
    std::vector<LookUp> rows_;
    sigc::signal<void(const LookUpRecord&)> lookUpAgain_;
};
