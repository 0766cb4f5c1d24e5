#include "app/MainForm.h"

#include "app/FormBuilder.h"
#include "app/FormResources.h"
#include "app/HistoryForm.h"
#include "app/PageKeys.h"
#include "app/PrefForm.h"
#include "app/ShortcutRule.h"
#include "platform/Clipboard.h"
#include "platform/core/StartTimeline.h"
#include "platform/ComboListWidth.h"
#include "platform/DragDrop.h"
#include "platform/ErrorDisplay.h"
#include "platform/core/Assert.h"
#include "search/WordRules.h"
#include "settings/Preferences.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/fixed.h>
#include <gio/gio.h>
#include <glib.h>
#include <glibmm/exceptionhandler.h>
#include <algorithm>
#include <utility>

TMainFormUI* MainFormUI = nullptr;

namespace {
// Whether this program holds the keyboard grab: one of its menus or drop-down lists is open.
bool keyboardGrabbedHere(Gtk::Window& window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    return keyboard && gdk_display_device_is_grabbed(display, keyboard);
}

// The application's connection, made as it registered: no new round trip. Null without one (tests of the window).
GDBusConnection* sessionBus()
{
    GApplication* application = g_application_get_default();
    return application ? g_application_get_dbus_connection(application) : nullptr;
}

// At most the selection's first 127 bytes, up to its first zero byte; empty without text.
std::string firstBytesOf(Clipboard::Selection selection)
{
    if (!Clipboard::hasText(selection))
        return std::string();
    char buffer[128] = {};
    Clipboard::getTextBuf(buffer, sizeof buffer, selection);
    return std::string(buffer);
}
}

TMainFormUI* TMainFormUI::create()
{
    loadFormResources();
    auto builder = Gtk::Builder::create_from_resource("/org/wordlark/MainForm.ui");
    return derivedWidgetOf<TMainFormUI>(builder, "MainForm");
}

TMainFormUI::TMainFormUI(BaseObjectType* object, const Glib::RefPtr<Gtk::Builder>& builder)
    : Gtk::Window(object),
      Pages(derivedWidgetOf<TabControl>(builder, "Pages")),
      RecordStatusBar(widgetOf<Gtk::Statusbar>(builder, "RecordStatusBar")),
      WordEdit(widgetOf<Gtk::ComboBoxText>(builder, "WordEdit")),
      PrefButton(widgetOf<Gtk::Button>(builder, "PrefButton")),
      HistoryButton(widgetOf<Gtk::Button>(builder, "HistoryButton")),
      BackButton(widgetOf<Gtk::Button>(builder, "BackButton")),
      ForwardButton(widgetOf<Gtk::Button>(builder, "ForwardButton")),
      View(new WebView(*widgetOf<Gtk::Box>(builder, "View"))),
      Events(new AppEvents),
      navigation(View->webView(), *BackButton, *ForwardButton),
      zoom(View->webView()),
      findBar(*Pages, 1, View->webView()), // under the tab strip
      statusLine(View->webView(), [this] { return selectedSiteName(); }),
      desktopHandOff(View->webView()),
      links(View->webView(), desktopHandOff),
      selection(View->webView()),
      contextMenu(View->webView(), selection),
      failurePage(View->webView(), [this] { return selectedSiteName(); }),
      memory(View->webView(), LookUpMemory::Options{HistoryStore::defaultPath(), OfflineCopies::defaultFolder(),
          [] { return Preferences::instance().keepHistory(); },
          [] { return std::uint64_t(Preferences::instance().offlinePagesMiB()) << 20; }}),
      offlineBar(*Pages, 1, View->webView()), // above the find bar
      broker_(View.get()),
      acceptor_(this),
      clipboardHold_(*this),
      downloads_(View->webView()),
      navigationPolicy_(View->webView(), desktopHandOff),
      viewName_(View->webView()),
      focusOrder_(*widgetOf<Gtk::Box>(builder, "FormArea"), {Pages, widgetOf<Gtk::Fixed>(builder, "TopRow")}),
      topRowFocusOrder_(*widgetOf<Gtk::Fixed>(builder, "TopRow"), {WordEdit->get_entry(), HistoryButton, PrefButton}),
      tabHandOff_(View->webView()),
      focusRing_(View->webView()),
      scaledLayout_(*this),
      desktopColorScheme_(sessionBus()),
      colorScheme_(desktopColorScheme_, ColorSchemeChoice(Preferences::instance().colorScheme()))
{
    desktopColorScheme_.start();
    routeWebViewDrops(View->webView());
    // A PNG rendered from app/wordlark.svg: loading the SVG itself would pull in librsvg, about 6 MiB, at start.
    set_icon(Gdk::Pixbuf::create_from_resource("/org/wordlark/wordlark.png"));
    move(209, 96);
    // The bar shows nothing; GTK's default margins would make it twice the designed 19 pixels.
    RecordStatusBar->get_message_area()->set_margin_top(2);
    RecordStatusBar->get_message_area()->set_margin_bottom(2);
    // On the content: on Wayland the window's own request would take in the shadow of its client-side frame.
    get_child()->set_size_request(400, -1);
    resize(std::max(1, Preferences::instance().windowWidth()), std::max(1, Preferences::instance().windowHeight()));
    for (const Site& site : broker_.sites())
        Pages->insertTab(site.id(), site.name());

    // Otherwise picking a word from the history list would hand the word box to the clipboard's word.
    property_is_active().signal_changed().connect([this] {
        if (!is_active())
            deactivatedByOwnPopup_ = keyboardGrabbedHere(*this);
        else if (!std::exchange(deactivatedByOwnPopup_, false))
            FormActivate();
    });
    signal_delete_event().connect(sigc::mem_fun(*this, &TMainFormUI::FormClose));
    signal_show().connect(sigc::mem_fun(*this, &TMainFormUI::FormShow));
    Pages->signalChange().connect(sigc::mem_fun(*this, &TMainFormUI::PagesChange));
    View->signalDocumentComplete().connect(sigc::mem_fun(*this, &TMainFormUI::ViewDocumentComplete));
    View->signalPageLost().connect([this](PageLoss cause) {
        broker_.forgetLastRequest();
        // The look-up that waited for the page replaces its message page at once: the bar says what happened.
        if (cause == PageLoss::notAnswering)
            statusLine.showNote(pageLossDetail(cause));
    });
    View->signalNavigationRefused().connect([this](const std::string& uri) { failurePage.refuse(uri); });
    downloads_.signalRefused().connect([this](const std::string&) { statusLine.showNote(downloadRefusedText); });
    // The arrow of the word box leaves the focus in its text field, as a single control would.
    WordEdit->set_focus_on_click(false);
    keepListWithinBox(*WordEdit); // a long word must not widen the history list past the window
    atk_object_set_name(gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(WordEdit->gobj())), "履歴");
    // The word box's focus-in as the popup closes comes before the window's is-active.
    WordEdit->get_entry()->signal_focus_in_event().connect([this](GdkEventFocus* event) {
        return deactivatedByOwnPopup_ ? false : WordEditEnter(event);
    });
    WordEdit->get_entry()->signal_key_press_event().connect(sigc::mem_fun(*this, &TMainFormUI::WordEditKeyDown), false);
    PrefButton->signal_clicked().connect(sigc::mem_fun(*this, &TMainFormUI::PrefButtonClick));
    HistoryButton->signal_clicked().connect(sigc::mem_fun(*this, &TMainFormUI::HistoryButtonClick));
    Events->attach(*this);
    Events->signalActivate().connect(sigc::mem_fun(*this, &TMainFormUI::EventsActivate));
    Events->signalShortCut().connect(sigc::mem_fun(*this, &TMainFormUI::EventsShortCut));
    // After the shortcut event: the tab rule keeps its keys.
    signal_key_press_event().connect(sigc::mem_fun(*this, &TMainFormUI::PageKeyDown), false);
    navigation.signalResultPageShown().connect(sigc::mem_fun(*this, &TMainFormUI::ViewResultPageShown));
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
        if (Preferences::instance().lookUpOnDoubleClick())
            lookUp(text);
    });
}

TMainFormUI::~TMainFormUI() = default;

void TMainFormUI::search()
{
    const std::string word = WordEdit->get_entry_text();
    const SearchRequest request(Pages->selectedIndex(), word);
    if (const Site* site = siteAt(request.siteId); site && !site->holds(word))
        statusLine.showNote(wordNotSentNote(site->name(), site->encoding()));
    else if (broker_.search(request))
        resultPageRequested(request);
    else if (broker_.hasWaitingRequest())
        runner_.lookUpWaiting();
    viewName_.searched(broker_.sites(), request);
    addToHistory(word);
    WordEdit->set_active(0);
}

void TMainFormUI::lookUp(const std::string& text)
{
    acceptWord(trimToLetters(text));
    search();
}

bool TMainFormUI::acceptWord(const std::string& text)
{
    if (text.empty() || !isLookUpWord(text))
        return false;
    WordEdit->get_entry()->set_text(text);
    return true;
}

void TMainFormUI::addToHistory(std::string word)
{
    auto rows = WordEdit->get_model()->children();
    int index = 0;
    for (auto row = rows.begin(); row != rows.end(); ++row, ++index) {
        Glib::ustring entry;
        row->get_value(WordEdit->get_entry_text_column(), entry);
        if (g_ascii_strcasecmp(entry.c_str(), word.c_str()) == 0) {
            WordEdit->remove_text(index);
            break;
        }
    }
    WordEdit->prepend(word);
}

std::string TMainFormUI::clipboardText()
{
    std::string text = firstBytesOf(Clipboard::Selection::Clipboard);
    markStart("clipboard answered");
    return text;
}

void TMainFormUI::activateWordEntry()
{
    bool taken = false;
    if (Preferences::instance().readClipboard() && !clipboardHold_.holding())
        taken = acceptWord(trimToLetters(clipboardText()));
    // When the focus was elsewhere, the word box's focus-in runs this routine again in here; the broker drops
    // the outer run's repeated search.
    WordEdit->get_entry()->grab_focus();
    if (taken && Preferences::instance().searchOnFocus())
        search();
}

void TMainFormUI::lookUpHandedWord(const std::string& word)
{
    clipboardHold_.holdForNextActivation();
    WordEdit->get_entry()->set_text(word);
    search();
}

void TMainFormUI::lookUpHandedSelection(Clipboard::Selection selection)
{
    clipboardHold_.holdForNextActivation();
    if (acceptWord(trimToLetters(firstBytesOf(selection))))
        search();
}

void TMainFormUI::FormActivate()
{
    // Property notifications do not catch errors, which must not unwind through GObject's C frames.
    try {
        activateWordEntry();
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

bool TMainFormUI::WordEditEnter(GdkEventFocus*)
{
    activateWordEntry();
    return false;
}

bool TMainFormUI::FormClose(GdkEventAny*)
{
    // A close asked for while the error below is shown changes nothing: the window is closing already.
    if (closing_)
        return true;
    closing_ = true;
    int width = 0;
    int height = 0;
    get_size(width, height);
    try {
        Preferences::instance().setWindowWidth(width);
        Preferences::instance().setWindowHeight(height);
    } catch (...) {
        // Shown once; the window closes all the same, or a settings file that cannot be written would leave the
        // user no way to quit.
        showException(std::current_exception());
    }
    runner_.stop(); // a run waiting for its page ends now, with no box
    hide(); // ends the program
    closing_ = false;
    return true;
}

void TMainFormUI::FormShow() { acceptor_.registerDropTarget(); }

void TMainFormUI::PagesChange() { search(); }

void TMainFormUI::ViewDocumentComplete(IDispatch* pDisp, const std::string&)
{
    acceptor_.attach();
    // Frames complete as well; only the top-level page runs the script.
    const ComPtr<IUnknown> viewIdentity = identityOf(View->defaultInterface());
    const ComPtr<IUnknown> completedIdentity = identityOf(pDisp);
    if (!viewIdentity || !completedIdentity || viewIdentity != completedIdentity)
        return;
    const SiteList& sites = *Preferences::instance().sites();
    const int index = Pages->selectedIndex();
    if (!Preferences::instance().callScript() || index < 0 || std::size_t(index) >= sites.size()) {
        memory.pageShown();
        return;
    }
    const ComPtr<IDispatch> document = View->Document();
    // A copy: the run handles other events while it waits for the page.
    const Site site = sites[index];
    // Look-ups made meanwhile wait for the run's end.
    broker_.hold();
    runner_.run(site.script(), document.get());
    memory.pageShown(); // the page as the script left it
    if (const auto sent = broker_.release())
        resultPageRequested(*sent);
}

bool TMainFormUI::WordEditKeyDown(GdkEventKey* event)
{
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter)
        search();
    return false;
}

HWND TMainFormUI::dropWindowHandle() { return GTK_WIDGET(gobj()); }

DropBrowser* TMainFormUI::dropBrowser() { return View.get(); }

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
    WordEdit->get_entry()->set_text(lookUp.word);
    present();
    broker_.forgetLastRequest(); // asked for again: the site is tried even when it shows that page
    search();
}

void TMainFormUI::PrefButtonClick()
{
    PrefFormUI->showModal(*this);
    colorScheme_.setChoice(ColorSchemeChoice(Preferences::instance().colorScheme()));
}

void TMainFormUI::EventsActivate() { activateWordEntry(); }

void TMainFormUI::EventsShortCut(const ShortCutMessage& message, bool& handled)
{
    const ShortCut shortCut = shortCutFor(message, Pages->count());
    switch (shortCut.action) {
    case ShortCutAction::ReenterWordBox:
        // Leaving and re-entering the word box raises its focus-in even when it had the focus already.
        PrefButton->grab_focus();
        WordEdit->get_entry()->grab_focus();
        WordEdit->get_entry()->select_region(0, -1);
        handled = true; // GTK would otherwise move the focus on with Ctrl+Tab
        break;
    case ShortCutAction::SelectTab:
        Pages->setSelectedIndex(shortCut.tabIndex);
        PagesChange();
        handled = true;
        break;
    case ShortCutAction::None:
        break;
    }
}

bool TMainFormUI::PageKeyDown(GdkEventKey* event)
{
    switch (pageKeyOf(event, gtk_widget_has_focus(GTK_WIDGET(View->webView())))) {
    case PageKey::ZoomIn: zoom.zoomIn(); return true;
    case PageKey::ZoomOut: zoom.zoomOut(); return true;
    case PageKey::ZoomReset: zoom.reset(); return true;
    case PageKey::Find: findBar.open(); return true;
    case PageKey::History: HistoryButtonClick(); return true;
    case PageKey::Back: navigation.goBack(); return true;
    case PageKey::Forward: navigation.goForward(); return true;
    case PageKey::Copy: selection.copy(); return true;
    case PageKey::SelectAll: selection.selectAll(); return true;
    case PageKey::None: return false;
    }
    return false;
}

void TMainFormUI::ViewResultPageShown(const SearchRequest& request)
{
    // The word box and the tab name what the page shows, and Enter on them does not load it again.
    Pages->setSelectedIndex(request.siteId);
    WordEdit->get_entry()->set_text(request.word);
    broker_.remember(request);
    viewName_.searched(broker_.sites(), request);
}

const Site* TMainFormUI::siteAt(int index) const
{
    const SiteList& sites = broker_.sites();
    return index >= 0 && std::size_t(index) < sites.size() ? &sites[index] : nullptr;
}

void TMainFormUI::resultPageRequested(const SearchRequest& request)
{
    navigation.resultPageRequested(request);
    memory.requested(broker_.sites()[request.siteId], request.word);
}

std::string TMainFormUI::selectedSiteName() const
{
    const Site* site = siteAt(Pages->selectedIndex());
    return site ? site->name() : std::string();
}
