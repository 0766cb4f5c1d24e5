#pragma once
#include "app/ClipboardLookUp.h"
#include "app/FindBar.h"
#include "app/OfflineBar.h"
#include "app/Shortcuts.h"
#include "app/WindowClose.h"
#include "app/WordBox.h"
#include "browser/DropAcceptor.h"
#include "browser/FailurePage.h"
#include "browser/DesktopHandOff.h"
#include "browser/LinkPolicy.h"
#include "browser/LostPage.h"
#include "browser/LookUpMemory.h"
#include "browser/NavigationHistory.h"
#include "browser/NavigationPolicy.h"
#include "browser/PagePermissions.h"
#include "browser/PageContextMenu.h"
#include "browser/SitePageSettings.h"
#include "browser/SiteScriptOnLoad.h"
#include "browser/StartPage.h"
#include "browser/StatusLine.h"
#include "browser/ViewAccessibleName.h"
#include "browser/WebContext.h"
#include "browser/WindowTitle.h"
#include "browser/ZoomLevel.h"
#include "platform/desktop/AppEvents.h"
#include "platform/desktop/Clipboard.h"
#include "browser/DownloadRefusal.h"
#include "platform/forms/FocusOrder.h"
#include "browser/PageSelection.h"
#include "platform/forms/ScaledLayout.h"
#include "platform/forms/TabControl.h"
#include "platform/webview/PolicyChain.h"
#include "platform/webview/WebView.h"
#include "platform/webview/WebViewFocusRing.h"
#include "platform/webview/WebViewTabHandOff.h"
#include "platform/desktop/DesktopColorScheme.h"
#include "platform/desktop/WindowColorScheme.h"
#include "search/SearchBroker.h"

#include <boost/scoped_ptr.hpp>
#include <gtkmm/box.h>
#include <gtkmm/builder.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/statusbar.h>
#include <gtkmm/window.h>
#include <memory>
#include <string>

class Preferences;
class SiteCatalogue;

// The main window: the word box with its history, the settings button, one tab per site and the web view.
class TMainFormUI : public Gtk::Window {
public:
    // The web view and its context, made before the rest of the window: making the view starts the web process,
    // the longest step to the first page, and holds this thread while the process's sandbox comes up.
    struct StartedView {
        std::unique_ptr<WebContext> context;
        std::unique_ptr<Gtk::Box> holder; // the view's place until the form has its own
        std::unique_ptr<WebView> view;
    };
    static StartedView startView();
    // Builds the window from its form description around view; the caller owns it. preferences, sites and broker are
    // borrowed (app/WordlarkWindows makes them); the window hands the broker its view.
    static TMainFormUI* create(
        Preferences& preferences, SiteCatalogue& sites, SearchBroker& broker, StartedView view = startView());
    TMainFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, Preferences& preferences,
        SiteCatalogue& sites, SearchBroker& broker, StartedView view);
    ~TMainFormUI() override;

    // Searches the word box's whole text on the selected tab.
    void search();
    // Searches word on the selected tab; the word box holds it once it has been asked for.
    void searchWord(const std::string& word);
    // Takes the text as the word when it holds a word, then searches the word box's text.
    void lookUp(const std::string& text);

    // Components, owned by the window.
    TabControl* Pages;
    Gtk::Statusbar* RecordStatusBar;
    Gtk::ComboBoxText* WordEdit;
    Gtk::Button* PrefButton;
    Gtk::Button* HistoryButton;
    Gtk::Button* BackButton;
    Gtk::Button* ForwardButton;
    std::unique_ptr<WebContext> webContext; // the view's: data folders, sandbox, the program's own pages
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
    StartPage startPage;
    WordBox wordBox;
    // The activation routine, and the words handed over on the command line.
    ClipboardLookUp clipboardLookUp;
    LookUpMemory memory;
    OfflineBar offlineBar;
    // Made at its first opening.
    std::unique_ptr<class THistoryFormUI> historyForm;

private:
    void FormShow();
    void showStartPage();
    void PagesChange();
    void ViewDocumentComplete(IDispatch* pDisp, const std::string& url);
    void PrefButtonClick();
    void HistoryButtonClick();
    void lookUpAgain(const LookUpRecord& lookUp);
    void ViewResultPageShown(const SearchRequest& request);
    void resultPageRequested(const SearchRequest& request);
    std::string selectedSiteName() const;
    const Site* siteAt(int index) const; // null outside the list
    // The site's zoom, style sheets and user agent for its page, before it is asked for or as it is shown again.
    void showSitePage(int siteId);
    void makeTabs();
    // The site editor wrote the catalogue: the tabs are made again from it.
    void sitesChanged();
    // The site editor's "試す": the word box's word on a site not (yet) in the list.
    void trySite(const Site& site);

    Preferences& preferences_;
    SiteCatalogue& sites_; // the settings file's [Sites]
    SearchBroker& broker_;
    DropAcceptor acceptor_;
    SiteScriptOnLoad scriptOnLoad_;
    WindowClose close_;
    DownloadRefusal downloads_;
    NavigationPolicy navigationPolicy_;
    PagePermissions permissions_;
    LostPage lostPage_;
    PolicyChain policies_;
    ViewAccessibleName viewName_;
    WindowTitle title_;
    FocusOrder focusOrder_;
    FocusOrder topRowFocusOrder_; // the word box is one stop: its arrow button is for the mouse
    WebViewTabHandOff tabHandOff_;
    WebViewFocusRing focusRing_;
    ScaledLayout scaledLayout_; // the form description's geometry, grown with the text scale
    DesktopColorScheme desktopColorScheme_;
    WindowColorScheme colorScheme_;
    SitePageSettings sitePage_;
    Shortcuts shortcuts_; // last: the window's own keys come after everything else's
    sigc::connection firstActivation_;
};

extern TMainFormUI* MainFormUI;
