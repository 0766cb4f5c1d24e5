#pragma once
#include "app/ShortcutKeyRow.h"
#include "app/SiteEditor.h"
#include "platform/forms/FocusOrder.h"
#include "platform/forms/ScaledLayout.h"

#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/frame.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <memory>

class Preferences;

// The settings dialog: the behaviour switches, stored when the user confirms them.
class TPrefFormUI : public Gtk::Window {
public:
    // Builds the dialog, hidden, from its form description; the caller owns it. preferences: the switches it shows
    // and stores; borrowed.
    static TPrefFormUI* create(Preferences& preferences);
    TPrefFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, Preferences& preferences);

    // Shows the dialog over owner and returns once it is hidden again; other events go on meanwhile.
    void showModal(Gtk::Window& owner);

    // Components, owned by the dialog.
    Gtk::Frame* GroupBox1;
    Gtk::Button* OKButton;
    Gtk::Button* CancelButton;
    Gtk::CheckButton* ReadClipboardCheck;
    Gtk::CheckButton* SearchOnFocusCheck;
    Gtk::CheckButton* SearchOnDragEnterCheck;
    Gtk::CheckButton* CallScriptCheck;
    Gtk::CheckButton* LookUpOnDoubleClickCheck;
    Gtk::CheckButton* KeepHistoryCheck;
    Gtk::ComboBoxText* ColorSchemeCombo;
    Gtk::Button* EditSitesButton;
    Gtk::Label* ShortcutKeyLabel;
    Gtk::Button* ShortcutKeyButton;
    // The key for looking up the selected word, set by the desktop's own means.
    ShortcutKeyRow ShortcutKey;

    // The site editor, made when it is first opened; null before.
    SiteEditor* siteEditor() { return siteEditor_.get(); }
    // The site editor wrote the catalogue.
    sigc::signal<void()>& signalSitesSaved() { return sitesSaved_; }
    // The site being edited should be tried out with the word box's word.
    sigc::signal<void(const Site&)>& signalTrySite() { return trySite_; }

private:
    void FormShow();
    void ReadClipboardCheckClick();
    void OKButtonClick();
    void CancelButtonClick();
    void EditSitesButtonClick();
    bool onDeleteEvent(GdkEventAny* event);

    Preferences& preferences_;
    FocusOrder focusOrder_;
    std::unique_ptr<SiteEditor> siteEditor_;
    sigc::signal<void()> sitesSaved_;
    sigc::signal<void(const Site&)> trySite_;
    ScaledLayout scaledLayout_; // the form description's geometry, grown with the text scale
};

extern TPrefFormUI* PrefFormUI;
