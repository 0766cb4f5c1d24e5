#include "browser/NavigationHistory.h"

#include "platform/gobject/Guarded.h"

#include <gtkmm/button.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {
// The usual numbers of the mouse's back and forward side buttons.
constexpr unsigned backButton = 8;
constexpr unsigned forwardButton = 9;
}

NavigationHistory::NavigationHistory(WebKitWebView* view, Gtk::Button& back, Gtk::Button& forward)
    : view_(view), back_(back), forward_(forward)
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(+[](WebKitWebView*, GdkEvent*, NavigationHistory* self) {
        self->lastUserInput_ = g_get_monotonic_time();
        return gboolean(FALSE);
    }), this);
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
    WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
    WebKitBackForwardListItem* current = webkit_back_forward_list_get_current_item(list);
    const Entry* here = current ? entryOf(current) : nullptr;
    const std::string address = current ? webkit_back_forward_list_item_get_uri(current) : "";
    g_autoptr(GList) backList = webkit_back_forward_list_get_back_list(list);
    const int back = int(g_list_length(backList));
    for (int n = 1; n <= back; ++n) {
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, -n);
        const Entry* entry = entryOf(item);
        if (!item || address == webkit_back_forward_list_item_get_uri(item) || (entry && entry->pushedByPage)
            || (entry && here && here->pushedByPage && entry->load == here->load))
            continue;
        webkit_web_view_go_to_back_forward_list_item(view_, item);
        return;
    }
    // Only entries of the newest look-up's page are left: its predecessor was pushed out of the list.
    if (here && here->load == latestLookUpLoad_ && lookUps_.size() >= 2) {
        const SearchRequest previous = lookUps_[lookUps_.size() - 2];
        lookUps_.resize(lookUps_.size() - 2); // the look-up again takes its place
        lookUpAgain_.emit(previous);
        return;
    }
    if (webkit_web_view_can_go_back(view_))
        webkit_web_view_go_back(view_);
}

NavigationHistory::Entry* NavigationHistory::entryOf(WebKitBackForwardListItem* item)
{
    const auto found = std::find_if(entries_.begin(), entries_.end(), [item](const Entry& entry) { return entry.item.get() == item; });
    return found != entries_.end() ? &*found : nullptr;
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
        self->loading_ = true;
        self->addedDuringLoad_ = 0;
        ++self->loads_;
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED)
        self->committed_ = true;
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    self->loading_ = false;
    self->updateButtons();
    // A load that failed, was stopped or was replaced by the next one before its page arrived finishes too, with
    // the page before it still current: that page was not shown again, and the request belongs to no page.
    if (!self->committed_)
        return;
    // Only now is the list's current item certainly the page that loaded.
    WebKitBackForwardListItem* item = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
    if (!item)
        return;
    Entry* entry = self->entryOf(item);
    guarded([&] {
        if (std::exchange(self->loadingResult_, false)) {
            if (!entry) // an entry the list had before it told of its changes
                entry = &self->entries_.emplace_back(Entry{GObjectRef<WebKitBackForwardListItem>::share(item), self->loads_, false, {}});
            entry->request = self->pendingRequest_;
            constexpr std::size_t keptLookUps = 100;
            if (self->lookUps_.size() == keptLookUps)
                self->lookUps_.erase(self->lookUps_.begin());
            self->lookUps_.push_back(self->pendingRequest_);
            self->latestLookUpLoad_ = self->loads_;
            self->resultPageLoaded_.emit(self->pendingRequest_);
        } else if (entry && entry->request) {
            const SearchRequest shown = *entry->request;
            self->resultPageShown_.emit(shown);
            self->resultPageLoaded_.emit(shown);
        }
    });
}

int NavigationHistory::onButtonPress(WebKitWebView*, GdkEventButton* event, NavigationHistory* self)
{
    self->lastUserInput_ = g_get_monotonic_time();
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

void NavigationHistory::onListChanged(void*, void* added, void* removed, NavigationHistory* self)
{
    for (GList* item = static_cast<GList*>(removed); item; item = item->next)
        std::erase_if(self->entries_, [item](const Entry& entry) { return entry.item.get() == item->data; });
    // A load adds its own entry; anything else comes from the page, by itself unless the user has just clicked or
    // typed in it (a page's own navigation from a click is the user's wish).
    constexpr std::int64_t userActionWindow = G_USEC_PER_SEC;
    if (added) {
        const bool ownEntryOfLoad = self->loading_ && self->addedDuringLoad_++ == 0;
        const bool byPage = !ownEntryOfLoad && g_get_monotonic_time() - self->lastUserInput_ > userActionWindow;
        self->entries_.push_back(
            {GObjectRef<WebKitBackForwardListItem>::share(WEBKIT_BACK_FORWARD_LIST_ITEM(added)), self->loads_, byPage});
    }
    self->updateButtons();
}
