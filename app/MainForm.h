#pragma once
#include "app/ClipboardHold.h"
#include "app/FindBar.h"
#include "app/OfflineBar.h"
#include "browser/DropAcceptor.h"
#include "browser/FailurePage.h"
#include "browser/DesktopHandOff.h"
#include "browser/LinkPolicy.h"
#include "browser/LookUpMemory.h"
#include "browser/NavigationHistory.h"
#include "browser/NavigationPolicy.h"
#include "browser/PageContextMenu.h"
#include "browser/Script.h"
#include "browser/StatusLine.h"
#include "browser/ViewAccessibleName.h"
#include "browser/ZoomLevel.h"
#include "platform/AppEvents.h"
#include "platform/Clipboard.h"
#include "platform/DesktopColorScheme.h"
#include "platform/DownloadRefusal.h"
#include "platform/FocusOrder.h"
#include "platform/PageSelection.h"
#include "platform/ScaledLayout.h"
#include "platform/TabControl.h"
#include "platform/WebView.h"
#include "platform/WebViewFocusRing.h"
#include "platform/WebViewTabHandOff.h"
#include "platform/WindowColorScheme.h"
#include "search/SearchBroker.h"

#include <boost/scoped_ptr.hpp>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>

// The main window: the word box with its history, the settings button, one tab per site and the web view.
class TMainFormUI : public Gtk::Window, public DropForm {
public:
    // Builds the window from its form description; the caller owns it.
    static TMainFormUI* create();
    TMainFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder);
    ~TMainFormUI() override;

    // Searches the word box's whole text on the selected tab.
    void search();
    // Takes the text as the word when it holds a word, then searches the word box's text.
    void lookUp(const std::string& text);
    // Puts the text into the word box when it is a look-up word; true if it did.
    bool acceptWord(const std::string& text);
    void addToHistory(std::string word);
    // The clipboard's text, at most its first 127 bytes, up to its first zero byte; empty without text.
    std::string clipboardText();
    // Takes the clipboard's word into the word box (and searches it) as the settings say, then focuses the box.
    void activateWordEntry();
    // A word handed over on the command line: searched as a typed word confirmed with Enter. It stays in the
    // word box when the window's activation follows, whatever the clipboard holds.
    void lookUpHandedWord(const std::string& word);
    // The selection's text, handed over on the command line, is taken and searched as a clipboard word is.
    void lookUpHandedSelection(Clipboard::Selection selection);

    // Components, owned by the window.
    TabControl* Pages;
    Gtk::Statusbar* RecordStatusBar;
    Gtk::ComboBoxText* WordEdit;
    Gtk::Button* PrefButton;
    Gtk::Button* HistoryButton;
    Gtk::Button* BackButton;
    Gtk::Button* ForwardButton;
    boost::scoped_ptr<WebView> View;
    boost::scoped_ptr<AppEvents> Events;

    // What the user does with the page, each a unit of its own that the window only connects.
    NavigationHistory navigation;
    ZoomLevel zoom;
    FindBar findBar;
    StatusLine statusLine;
    DesktopHandOff desktopHandOff;
    LinkPolicy links;
    PageSelection selection;
    PageContextMenu contextMenu;
    FailurePage failurePage;
    LookUpMemory memory;
    OfflineBar offlineBar;
    // Made at its first opening.
    std::unique_ptr<class THistoryFormUI> historyForm;

private:
    void FormActivate();
    bool FormClose(GdkEventAny* event);
    void FormShow();
    void PagesChange();
    void ViewDocumentComplete(IDispatch* pDisp, const std::string& url);
    bool WordEditEnter(GdkEventFocus* event);
    bool WordEditKeyDown(GdkEventKey* event);
    void PrefButtonClick();
    void HistoryButtonClick();
    void lookUpAgain(const LookUpRecord& lookUp);
    void EventsActivate();
    void EventsShortCut(const ShortCutMessage& message, bool& handled);
    bool PageKeyDown(GdkEventKey* event);
    void ViewResultPageShown(const SearchRequest& request);
    void resultPageRequested(const SearchRequest& request);
    std::string selectedSiteName() const;
    const Site* siteAt(int index) const; // null outside the list
    HWND dropWindowHandle() override;
    DropBrowser* dropBrowser() override;

    SearchBroker broker_;
    DropAcceptor acceptor_;
    ScriptRunner runner_;
    ClipboardHold clipboardHold_;
    DownloadRefusal downloads_;
    NavigationPolicy navigationPolicy_;
    ViewAccessibleName viewName_;
    FocusOrder focusOrder_;
    FocusOrder topRowFocusOrder_; // the word box is one stop: its arrow button is for the mouse
    WebViewTabHandOff tabHandOff_;
    WebViewFocusRing focusRing_;
    ScaledLayout scaledLayout_; // the form description's geometry, grown with the text scale
    DesktopColorScheme desktopColorScheme_;
    WindowColorScheme colorScheme_;
    // One of the program's own drop-down lists or menus holds the keyboard, which leaves the window inactive
    // meanwhile: its closing is no coming back to the window.
    bool deactivatedByOwnPopup_ = false;
    bool closing_ = false;
};

extern TMainFormUI* MainFormUI;
