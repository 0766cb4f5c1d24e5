#include "app/MainForm.h"

#include "app/FormBuilder.h"
#include "app/FormResources.h"
#include "app/HistoryForm.h"
#include "app/PrefForm.h"
#include "platform/dragdrop/DragDrop.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/fixed.h>
#include <gio/gio.h>
#include <memory>

TMainFormUI* MainFormUI = nullptr;

namespace {
// Moves the view's widget from its holder into its place in the form.
void moveInto(Gtk::Container& place, WebKitWebView* view)
{
    GtkWidget* widget = GTK_WIDGET(view);
    g_object_ref(widget);
    gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(widget)), widget);
    gtk_container_add(place.gobj(), widget);
    g_object_unref(widget);
}

// The application's connection, made as it registered: no new round trip. Null without one (tests of the window).
GDBusConnection* sessionBus()
{
    GApplication* application = g_application_get_default();
    return application ? g_application_get_dbus_connection(application) : nullptr;
}
}

TMainFormUI::StartedView TMainFormUI::startView()
{
    StartedView started{std::make_unique<WebContext>(), std::make_unique<Gtk::Box>(), nullptr};
    started.view = std::make_unique<WebView>(*started.holder, started.context->get(), &WebContext::isOwnPage);
    return started;
}

TMainFormUI* TMainFormUI::create(Preferences& preferences, SiteCatalogue& sites, SearchBroker& broker, StartedView view)
{
    loadFormResources();
    auto builder = Gtk::Builder::create_from_resource("/org/wordlark/MainForm.ui");
    return derivedWidgetOf<TMainFormUI>(builder, "MainForm", preferences, sites, broker, std::move(view));
}

TMainFormUI::TMainFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder, Preferences& preferences,
    SiteCatalogue& sites, SearchBroker& broker, StartedView view)
    : Gtk::Window(object),
      Pages(derivedWidgetOf<TabControl>(builder, "Pages")),
      RecordStatusBar(widgetOf<Gtk::Statusbar>(builder, "RecordStatusBar")),
      WordEdit(widgetOf<Gtk::ComboBoxText>(builder, "WordEdit")),
      PrefButton(widgetOf<Gtk::Button>(builder, "PrefButton")),
      HistoryButton(widgetOf<Gtk::Button>(builder, "HistoryButton")),
      BackButton(widgetOf<Gtk::Button>(builder, "BackButton")),
      ForwardButton(widgetOf<Gtk::Button>(builder, "ForwardButton")),
      webContext(std::move(view.context)),
      View((moveInto(*widgetOf<Gtk::Box>(builder, "View"), view.view->webView()), view.view.release())),
      Events(new AppEvents),
      navigation(View->webView(), *BackButton, *ForwardButton),
      zoom(View->webView(), sites, preferences),
      findBar(*Pages, 1, View->webView()), // under the tab strip
      statusLine(View->webView(), [this] { return selectedSiteName(); }),
      desktopHandOff(View->webView()),
      links(View->webView(), desktopHandOff),
      selection(View->webView()),
      contextMenu(View->webView(), selection),
      failurePage(View->webView(), [this] { return selectedSiteName(); }),
      startPage(View->webView()),
      wordBox(*WordEdit),
      clipboardLookUp(*this, wordBox, preferences, [this](const std::string& word) { searchWord(word); }),
      memory(View->webView(), LookUpMemory::Options{HistoryStore::defaultPath(), OfflineCopies::defaultFolder(),
          [&store = preferences] { return store.keepHistory(); },
          [&store = preferences] { return std::uint64_t(store.offlinePagesMiB()) << 20; }}),
      offlineBar(*Pages, 1, View->webView()), // above the find bar
      preferences_(preferences),
      sites_(sites),
      broker_(broker),
      acceptor_(GTK_WIDGET(gobj()), *View, preferences),
      scriptOnLoad_(*View, broker, preferences, [this] { return Pages->selectedIndex(); }),
      close_(*this, preferences, [this] { scriptOnLoad_.stop(); }), // a run waiting for its page ends now, with no box
      downloads_(View->webView()),
      navigationPolicy_(View->webView(), desktopHandOff),
      permissions_(View->webView()),
      lostPage_(*View),
      // Who decides first: the start page's own buttons open the settings file or folder and go nowhere; a click
      // that the user sends to the desktop's browser goes there before anything else looks at it; the failure page
      // notes the address being asked for (it decides nothing); a download is refused before the top-level rule
      // would refuse or hand over its address.
      policies_(View->webView(), {PolicyChain::step(startPage), PolicyChain::step(links),
          PolicyChain::step(failurePage), PolicyChain::step(downloads_), PolicyChain::step(navigationPolicy_)}),
      viewName_(View->webView()),
      title_(*this),
      focusOrder_(*widgetOf<Gtk::Box>(builder, "FormArea"), {Pages, widgetOf<Gtk::Fixed>(builder, "TopRow")}),
      topRowFocusOrder_(*widgetOf<Gtk::Fixed>(builder, "TopRow"), {WordEdit->get_entry(), HistoryButton, PrefButton}),
      tabHandOff_(View->webView()),
      focusRing_(View->webView()),
      scaledLayout_(*this),
      desktopColorScheme_(sessionBus()),
      colorScheme_(desktopColorScheme_, ColorSchemeChoice(preferences.colorScheme())),
      sitePage_(View->webView()),
      shortcuts_(*Events, *this, [this] { return Pages->count(); },
          [this] { return gtk_widget_has_focus(GTK_WIDGET(View->webView())) != FALSE; })
{
    broker_.setBrowser(View.get());
    desktopColorScheme_.start();
    routeWebViewDrops(View->webView(), View->dropState());
    // A PNG rendered from app/wordlark.svg: loading the SVG itself would pull in librsvg, about 6 MiB, at start.
    set_icon(Gdk::Pixbuf::create_from_resource("/org/wordlark/wordlark.png"));
    move(209, 96);
    // The bar shows nothing; GTK's default margins would make it twice the designed 19 pixels.
    RecordStatusBar->get_message_area()->set_margin_top(2);
    RecordStatusBar->get_message_area()->set_margin_bottom(2);
    // On the content: on Wayland the window's own request would take in the shadow of its client-side frame.
    get_child()->set_size_request(400, -1);
    close_.restoreSize();
    makeTabs();

    signal_show().connect(sigc::mem_fun(*this, &TMainFormUI::FormShow));
    Pages->signalChange().connect(sigc::mem_fun(*this, &TMainFormUI::PagesChange));
    View->signalDocumentComplete().connect(sigc::mem_fun(*this, &TMainFormUI::ViewDocumentComplete));
    View->signalPageLost().connect([this](PageLoss cause, const std::string&) {
        broker_.forgetLastRequest();
        // The look-up that waited for the page replaces its message page at once: the bar says what happened.
        if (cause == PageLoss::notAnswering)
            statusLine.showNote(pageLossDetail(cause));
    });
    View->signalNavigationRefused().connect([this](const std::string& uri) { failurePage.refuse(uri); });
    downloads_.signalRefused().connect([this](const std::string&) { statusLine.showNote(downloadRefusedText); });
    wordBox.signalEnter().connect(sigc::mem_fun(*this, &TMainFormUI::search));
    PrefButton->signal_clicked().connect(sigc::mem_fun(*this, &TMainFormUI::PrefButtonClick));
    HistoryButton->signal_clicked().connect(sigc::mem_fun(*this, &TMainFormUI::HistoryButtonClick));
    Events->signalActivate().connect(sigc::mem_fun(clipboardLookUp, &ClipboardLookUp::run));
    firstActivation_ = clipboardLookUp.signalRan().connect([this] {
        firstActivation_.disconnect();
        showStartPage(); // only when the run looked nothing up
    });
    acceptor_.signalLookUp().connect(sigc::mem_fun(*this, &TMainFormUI::lookUp));
    scriptOnLoad_.signalSent().connect(sigc::mem_fun(*this, &TMainFormUI::resultPageRequested));
    scriptOnLoad_.signalPageReady().connect([this] { memory.pageShown(); });

    // Leaving and re-entering the word box raises its focus-in even when it had the focus already.
    shortcuts_.on(Command::ReenterWordBox, [this] { wordBox.reenter(*PrefButton); });
    shortcuts_.onSelectTab([this](int index) {
        Pages->setSelectedIndex(index);
        PagesChange();
    });
    shortcuts_.on(Command::ZoomIn, [this] { zoom.zoomIn(); });
    shortcuts_.on(Command::ZoomOut, [this] { zoom.zoomOut(); });
    shortcuts_.on(Command::ZoomReset, [this] { zoom.reset(); });
    shortcuts_.on(Command::Find, [this] { findBar.open(); });
    shortcuts_.on(Command::History, [this] { HistoryButtonClick(); });
    shortcuts_.on(Command::Back, [this] { navigation.goBack(); });
    shortcuts_.on(Command::Forward, [this] { navigation.goForward(); });
    shortcuts_.on(Command::Copy, [this] { selection.copy(); });
    shortcuts_.on(Command::SelectAll, [this] { selection.selectAll(); });

    navigation.signalResultPageShown().connect(sigc::mem_fun(*this, &TMainFormUI::ViewResultPageShown));
    navigation.signalLookUpAgain().connect([this](const SearchRequest& request) {
        Pages->setSelectedIndex(request.siteId);
        wordBox.setText(request.word);
        search();
    });
    navigation.signalResultPageLoaded().connect(
        [this](const SearchRequest& request) { title_.shown(broker_.sites(), request); });
    statusLine.signalChanged().connect([this](const std::string& text) {
        RecordStatusBar->remove_all_messages();
        RecordStatusBar->push(text);
    });
    contextMenu.signalLookUp().connect(sigc::mem_fun(*this, &TMainFormUI::lookUp));
    failurePage.setOfflineStandIn([this] { return memory.showCopy(); });
    memory.signalCopyShown().connect([this](const LookUpMemory::ShownCopy& copy) {
        offlineBar.show(copy.savedTime);
        viewName_.shownOffline(copy.site, copy.word);
    });
    offlineBar.signalReload().connect([this] {
        broker_.forgetLastRequest();
        search();
    });
    failurePage.signalFailed().connect([this](const std::string& cause) {
        memory.pageFailed();
        statusLine.showFailure(cause);
        broker_.forgetLastRequest(); // a request whose page never arrived may be sent again
    });
    selection.signalDoubleClick().connect([this](const std::string& text) {
        if (preferences_.lookUpOnDoubleClick())
            lookUp(text);
    });
}

TMainFormUI::~TMainFormUI() = default;

void TMainFormUI::search() { searchWord(wordBox.text()); }

void TMainFormUI::searchWord(const std::string& word)
{
    const SearchRequest request(Pages->selectedIndex(), word);
    showSitePage(request.siteId);
    if (const Site* site = siteAt(request.siteId); site && !site->holds(word))
        statusLine.showNote(wordNotSentNote(site->name(), site->encoding()));
    else if (broker_.search(request))
        resultPageRequested(request);
    else if (broker_.hasWaitingRequest())
        scriptOnLoad_.lookUpWaiting();
    viewName_.searched(broker_.sites(), request);
    wordBox.searched(word);
}

void TMainFormUI::lookUp(const std::string& text)
{
    wordBox.acceptLetters(text);
    search();
}

void TMainFormUI::FormShow()
{
    acceptor_.registerDropTarget();
    // The window's first activation may look up the clipboard's word at once: the start page then waits for that
    // run rather than load first and give way to the word's page while the web process is still starting.
    if (preferences_.readClipboard() && preferences_.searchOnFocus())
        return;
    showStartPage();
}

void TMainFormUI::showStartPage()
{
    startPage.showSoon([this] {
        StartPageContent content;
        for (const Site& site : broker_.sites())
            content.sites.push_back({site.name(), tabKeyName(site.id())});
        content.settingsPath = preferences_.fileName();
        content.readsClipboard = preferences_.readClipboard();
        return content;
    });
}

void TMainFormUI::PagesChange() { search(); }

void TMainFormUI::ViewDocumentComplete(IDispatch* pDisp, const std::string&)
{
    acceptor_.attach();
    scriptOnLoad_.documentCompleted(pDisp);
}


void TMainFormUI::HistoryButtonClick()
{
    if (!historyForm) {
        historyForm.reset(THistoryFormUI::create(memory));
        historyForm->signalLookUpAgain().connect(sigc::mem_fun(*this, &TMainFormUI::lookUpAgain));
    }
    historyForm->open(*this);
}

void TMainFormUI::lookUpAgain(const LookUpRecord& lookUp)
{
    const SiteList& sites = broker_.sites();
    for (std::size_t index = 0; index < sites.size(); ++index)
        if (sites[index].name() == lookUp.site)
            Pages->setSelectedIndex(int(index));
    wordBox.setText(lookUp.word);
    present();
    broker_.forgetLastRequest(); // asked for again: the site is tried even when it shows that page
    search();
}

void TMainFormUI::PrefButtonClick()
{
    // The site editor opens from the dialog: what it saves and tries out comes here while the dialog is open.
    sigc::connection saved = PrefFormUI->signalSitesSaved().connect([this] { sitesChanged(); });
    sigc::connection tried = PrefFormUI->signalTrySite().connect([this](const Site& site) { trySite(site); });
    PrefFormUI->showModal(*this);
    saved.disconnect();
    tried.disconnect();
    colorScheme_.setChoice(ColorSchemeChoice(preferences_.colorScheme()));
}

void TMainFormUI::ViewResultPageShown(const SearchRequest& request)
{
    // The word box and the tab name what the page shows, and Enter on them does not load it again.
    Pages->setSelectedIndex(request.siteId);
    showSitePage(request.siteId);
    wordBox.setText(request.word);
    broker_.remember(request);
    viewName_.searched(broker_.sites(), request);
}

const Site* TMainFormUI::siteAt(int index) const
{
    const SiteList& sites = broker_.sites();
    return index >= 0 && std::size_t(index) < sites.size() ? &sites[index] : nullptr;
}

void TMainFormUI::makeTabs()
{
    for (const Site& site : broker_.sites()) {
        Pages->insertTab(site.id(), site.name());
        const std::unique_ptr<char, decltype(&g_free)> address(
            g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(site.urlTemplate().c_str()), -1, nullptr, nullptr, nullptr),
            g_free);
        const std::string key = tabKeyName(site.id());
        Pages->tabButton(site.id()).set_tooltip_text((address ? address.get() : "") + (key.empty() ? "" : "\n" + key));
    }
}

void TMainFormUI::sitesChanged()
{
    const int selected = Pages->selectedIndex();
    sites_.reload();
    Pages->removeAllTabs();
    makeTabs();
    Pages->setSelectedIndex(std::clamp(selected, 0, Pages->count() - 1));
    broker_.forgetLastRequest();
    // The page shown follows its tab's site as it is now.
    if (View->Document())
        search();
}

void TMainFormUI::trySite(const Site& site)
{
    sitePage_.showSite(&site);
    if (!broker_.tryOut(site, wordBox.text()))
        statusLine.showNote(wordNotSentNote(site.name(), site.encoding()));
}

void TMainFormUI::resultPageRequested(const SearchRequest& request)
{
    navigation.resultPageRequested(request);
    memory.requested(broker_.sites()[request.siteId], request.word);
}

void TMainFormUI::showSitePage(int siteId)
{
    zoom.showSite(siteId);
    sitePage_.showSite(siteAt(siteId));
}

std::string TMainFormUI::selectedSiteName() const
{
    const Site* site = siteAt(Pages->selectedIndex());
    return site ? site->name() : std::string();
}
