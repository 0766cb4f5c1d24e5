/*
 * Runs the settings dialog as one window that is hidden and shown again rather than rebuilt. Each
 * showing copies the stored preferences into the controls, and only the OK button copies them
 * back, so every other way out leaves those preferences as they were. All ways of closing end in
 * hide(), which is also what lets showModal() return. The site editor is made on demand, and its
 * signals are passed on through the dialog's own.
 */
#include "app/PrefForm.h"

#include "app/FormBuilder.h"
#include "app/FormResources.h"
#include "settings/Preferences.h"

#include <glibmm/main.h>
#include <gtkmm/fixed.h>

// create() only returns the dialog and does not set this pointer.
TPrefFormUI* PrefFormUI = nullptr;

// The form description is read from a resource path, so the resources are loaded before the
// builder asks for it.
TPrefFormUI* TPrefFormUI::create(Preferences& preferences)
{
    loadFormResources();
    auto builder = Gtk::Builder::create_from_resource("/org/wordlark/PrefForm.ui");
    return derivedWidgetOf<TPrefFormUI>(builder, "PrefForm", preferences);
}

// Members are initialised in the order the header declares them, whatever the order here.
// ShortcutKey dereferences the label and button pointers, and focusOrder_ lists the controls, so
// those pointers must stay declared ahead of both.
TPrefFormUI::TPrefFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, Preferences& preferences)
    : Gtk::Window(object),
      GroupBox1(widgetOf<Gtk::Frame>(builder, "GroupBox1")),
      OKButton(widgetOf<Gtk::Button>(builder, "OKButton")),
      CancelButton(widgetOf<Gtk::Button>(builder, "CancelButton")),
      ReadClipboardCheck(widgetOf<Gtk::CheckButton>(builder, "ReadClipboardCheck")),
      SearchOnFocusCheck(widgetOf<Gtk::CheckButton>(builder, "SearchOnFocusCheck")),
      SearchOnDragEnterCheck(widgetOf<Gtk::CheckButton>(builder, "SearchOnDragEnterCheck")),
      CallScriptCheck(widgetOf<Gtk::CheckButton>(builder, "CallScriptCheck")),
      LookUpOnDoubleClickCheck(widgetOf<Gtk::CheckButton>(builder, "LookUpOnDoubleClickCheck")),
      KeepHistoryCheck(widgetOf<Gtk::CheckButton>(builder, "KeepHistoryCheck")),
      ColorSchemeCombo(widgetOf<Gtk::ComboBoxText>(builder, "ColorSchemeCombo")),
      EditSitesButton(widgetOf<Gtk::Button>(builder, "EditSitesButton")),
      ShortcutKeyLabel(widgetOf<Gtk::Label>(builder, "ShortcutKeyLabel")),
      ShortcutKeyButton(widgetOf<Gtk::Button>(builder, "ShortcutKeyButton")),
      ShortcutKey(*this, *ShortcutKeyLabel, *ShortcutKeyButton),
      preferences_(preferences),
      focusOrder_(*widgetOf<Gtk::Fixed>(builder, "GroupBox1Area"),
          {OKButton, CancelButton, ReadClipboardCheck, SearchOnFocusCheck, SearchOnDragEnterCheck, CallScriptCheck,
              LookUpOnDoubleClickCheck, KeepHistoryCheck, ColorSchemeCombo, EditSitesButton, ShortcutKeyButton}),
      scaledLayout_(*this)
{
    // Connected to show rather than filled in once here, so that edits abandoned by a cancel are
    // overwritten the next time the dialog opens.
    signal_show().connect(sigc::mem_fun(*this, &TPrefFormUI::FormShow));
    // toggled fires on every change of state, the program's own included, and not when the state stays.
    ReadClipboardCheck->signal_toggled().connect(sigc::mem_fun(*this, &TPrefFormUI::ReadClipboardCheckClick));
    OKButton->signal_clicked().connect(sigc::mem_fun(*this, &TPrefFormUI::OKButtonClick));
    CancelButton->signal_clicked().connect(sigc::mem_fun(*this, &TPrefFormUI::CancelButtonClick));
    EditSitesButton->signal_clicked().connect(sigc::mem_fun(*this, &TPrefFormUI::EditSitesButtonClick));
    signal_delete_event().connect(sigc::mem_fun(*this, &TPrefFormUI::onDeleteEvent));
    // After the focused control, which may want Esc for itself.
    signal_key_press_event().connect([this](GdkEventKey* event) {
        // Only a bare Esc cancels: with Shift, Ctrl or Alt held the key is passed on, while Caps
        // Lock and Num Lock are outside the mask and make no difference.
        if (event->keyval != GDK_KEY_Escape || (event->state & gtk_accelerator_get_default_mod_mask()))
            return false;
        CancelButtonClick();
        return true;
    });
    // A fixed dialog border: window managers offer minimise and maximise unless told otherwise.
    signal_realize().connect([this] {
        // The GDK window does not exist until the dialog is realized, so these hints cannot be set
        // directly in the constructor.
        get_window()->set_decorations(Gdk::DECOR_BORDER | Gdk::DECOR_TITLE | Gdk::DECOR_MENU);
        get_window()->set_functions(Gdk::FUNC_MOVE | Gdk::FUNC_CLOSE);
    });
}

void TPrefFormUI::showModal(Gtk::Window& owner)
{
    set_transient_for(owner);
    set_modal(true);
    auto loop = Glib::MainLoop::create();
    // Connected before show() so that no hide can be missed. The lambda holds its own reference to
    // the loop, and the connection is cut after the run because the dialog is reused: otherwise
    // each opening would leave another handler behind.
    sigc::connection hidden = signal_hide().connect([loop] { loop->quit(); });
    show();
    loop->run();
    hidden.disconnect();
}

void TPrefFormUI::FormShow()
{
    // This has to come before SearchOnFocusCheck is set: a change here runs
    // ReadClipboardCheckClick(), which can clear that box, and the stored value must be the last
    // one written.
    ReadClipboardCheck->set_active(preferences_.readClipboard());
    SearchOnFocusCheck->set_active(preferences_.searchOnFocus());
    SearchOnDragEnterCheck->set_active(preferences_.searchOnDragEnter());
    CallScriptCheck->set_active(preferences_.callScript());
    LookUpOnDoubleClickCheck->set_active(preferences_.lookUpOnDoubleClick());
    KeepHistoryCheck->set_active(preferences_.keepHistory());
    ColorSchemeCombo->set_active(preferences_.colorScheme());
    ShortcutKey.refresh();
}

// Searching on focus is offered only along with reading the clipboard. Switching reading off also
// clears the dependent box, and switching it on again enables that box without restoring its tick:
// from both on, off and on again leaves searching on focus off.
void TPrefFormUI::ReadClipboardCheckClick()
{
    if (ReadClipboardCheck->get_active())
        SearchOnFocusCheck->set_sensitive(true);
    else {
        SearchOnFocusCheck->set_sensitive(false);
        SearchOnFocusCheck->set_active(false);
    }
}

void TPrefFormUI::OKButtonClick()
{
    // A box cleared by ReadClipboardCheckClick() is stored as off like one the user cleared.
    preferences_.setReadClipboard(ReadClipboardCheck->get_active());
    preferences_.setSearchOnFocus(SearchOnFocusCheck->get_active());
    preferences_.setSearchOnDragEnter(SearchOnDragEnterCheck->get_active());
    preferences_.setCallScript(CallScriptCheck->get_active());
    preferences_.setLookUpOnDoubleClick(LookUpOnDoubleClickCheck->get_active());
    preferences_.setKeepHistory(KeepHistoryCheck->get_active());
    // A key the file may not have yet: written only when the choice changed.
    if (ColorSchemeCombo->get_active_row_number() != preferences_.colorScheme())
        preferences_.setColorScheme(ColorSchemeCombo->get_active_row_number());
    // Comes after the stores, so the new values are in place when showModal() returns to its
    // caller.
    hide();
}

// There is nothing to undo for the switches, which are stored only by OK. A key chosen through
// ShortcutKey has been written already and stays.
void TPrefFormUI::CancelButtonClick() { hide(); }

void TPrefFormUI::EditSitesButtonClick()
{
    // The editor is kept after its first use, so its signals are connected just once. Relaying
    // them lets listeners connect to the dialog before any editor exists.
    if (!siteEditor_) {
        siteEditor_.reset(SiteEditor::create(preferences_));
        siteEditor_->signalSaved().connect([this] { sitesSaved_.emit(); });
        siteEditor_->signalTry().connect([this](const Site& site) { trySite_.emit(site); });
    }
    siteEditor_->edit(*this);
}

bool TPrefFormUI::onDeleteEvent(GdkEventAny*)
{
    hide(); // the title bar's close button cancels; the dialog lives on for the next use
    return true;
}
