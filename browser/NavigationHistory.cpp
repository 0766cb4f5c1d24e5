#include "browser/NavigationHistory.h"

#include <glibmm/exceptionhandler.h>
#include <gtkmm/button.h>
#include <webkit2/webkit2.h>

#include <utility>

namespace {
constexpr const char* requestKey = "wordlark-search-request";
// The usual numbers of the mouse's back and forward side buttons.
constexpr unsigned backButton = 8;
constexpr unsigned forwardButton = 9;
}

NavigationHistory::NavigationHistory(WebKitWebView* view, Gtk::Button& back, Gtk::Button& forward)
    : view_(view), back_(back), forward_(forward)
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(onListChanged), this);
    back_.signal_clicked().connect(sigc::mem_fun(*this, &NavigationHistory::goBack));
    forward_.signal_clicked().connect(sigc::mem_fun(*this, &NavigationHistory::goForward));
    updateButtons();
}

NavigationHistory::~NavigationHistory()
{
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
    g_signal_handlers_disconnect_by_data(view_, this);
}

void NavigationHistory::goBack()
{
    if (webkit_web_view_can_go_back(view_))
        webkit_web_view_go_back(view_);
}

void NavigationHistory::goForward()
{
    if (webkit_web_view_can_go_forward(view_))
        webkit_web_view_go_forward(view_);
}

void NavigationHistory::resultPageRequested(const SearchRequest& request)
{
    resultRequested_ = true;
    pendingRequest_ = request;
}

void NavigationHistory::updateButtons()
{
    back_.set_sensitive(webkit_web_view_can_go_back(view_));
    forward_.set_sensitive(webkit_web_view_can_go_forward(view_));
}

void NavigationHistory::onLoadChanged(WebKitWebView* view, int event, NavigationHistory* self)
{
    if (event == WEBKIT_LOAD_STARTED) {
        self->loadingResult_ = std::exchange(self->resultRequested_, false);
        self->committed_ = false;
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED)
        self->committed_ = true;
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    self->updateButtons();
    // A load that failed, was stopped or was replaced by the next one before its page arrived finishes too, with
    // the page before it still current: that page was not shown again, and the request belongs to no page.
    if (!self->committed_)
        return;
    // Only now is the list's current item certainly the page that loaded.
    GObject* item = G_OBJECT(webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view)));
    if (!item)
        return;
    // An error must not unwind through WebKit's C frames.
    try {
        if (std::exchange(self->loadingResult_, false)) {
            g_object_set_data_full(item, requestKey, new SearchRequest(self->pendingRequest_),
                [](void* request) { delete static_cast<SearchRequest*>(request); });
            self->resultPageLoaded_.emit(self->pendingRequest_);
        } else if (const auto* request = static_cast<const SearchRequest*>(g_object_get_data(item, requestKey))) {
            const SearchRequest shown = *request;
            self->resultPageShown_.emit(shown);
            self->resultPageLoaded_.emit(shown);
        }
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

int NavigationHistory::onButtonPress(WebKitWebView*, GdkEventButton* event, NavigationHistory* self)
{
    if (event->type != GDK_BUTTON_PRESS)
        return FALSE;
    if (event->button == backButton)
        self->goBack();
    else if (event->button == forwardButton)
        self->goForward();
    else
        return FALSE;
    return TRUE;
}

void NavigationHistory::onListChanged(void*, void*, void*, NavigationHistory* self) { self->updateButtons(); }
