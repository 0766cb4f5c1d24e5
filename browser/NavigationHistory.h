#pragma once
// Back and forward through the pages the view has shown: Alt+Left / Alt+Right, the mouse's back and forward
// buttons and two small buttons, each enabled only when there is somewhere to go. Back goes to the previous page
// of another address, past the entries that a page added by itself. Result pages keep the search
// request that showed them, so that going back to one names its word again.
#include "search/SearchBroker.h"

#include "platform/gobject/GObjectRef.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <optional>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitBackForwardListItem WebKitBackForwardListItem;
typedef struct _GdkEventButton GdkEventButton;
namespace Gtk {
class Button;
}

class NavigationHistory {
public:
    NavigationHistory(WebKitWebView* view, Gtk::Button& back, Gtk::Button& forward);
    ~NavigationHistory();
    NavigationHistory(const NavigationHistory&) = delete;
    NavigationHistory& operator=(const NavigationHistory&) = delete;

    void goBack();
    void goForward();

    // The broker has just sent the view to request's result page.
    void resultPageRequested(const SearchRequest& request);
    // Raised when the view shows a result page again from its history (back, forward, reload).
    sigc::signal<void(const SearchRequest&)>& signalResultPageShown() { return resultPageShown_; }
    // Raised whenever a result page has loaded, newly requested or from the history.
    sigc::signal<void(const SearchRequest&)>& signalResultPageLoaded() { return resultPageLoaded_; }
    // Raised when going back should reach the previous look-up whose entry the view's list no longer holds (a page
    // that pushed more entries than the list keeps): the window looks it up again.
    sigc::signal<void(const SearchRequest&)>& signalLookUpAgain() { return lookUpAgain_; }

private:
    void updateButtons();
    static void onLoadChanged(WebKitWebView* view, int event, NavigationHistory* self);
    static int onButtonPress(WebKitWebView* view, GdkEventButton* event, NavigationHistory* self);
    static void onListChanged(void* list, void* added, void* removed, NavigationHistory* self);

    WebKitWebView* view_;
    Gtk::Button& back_;
    Gtk::Button& forward_;
    bool resultRequested_ = false;
    bool loadingResult_ = false;
    bool committed_ = false; // the load under way has its page
    bool loading_ = false;
    int addedDuringLoad_ = 0;
    int loads_ = 0;
    std::int64_t lastUserInput_ = 0; // on the view, in GLib's monotonic time
    // The list's entries with the load whose document they show, whether the page added them by itself
    // (history.pushState without a click or a key): going back skips those, and from one of them the rest of
    // its document, so that a page cannot keep the user on it by flooding its history; and for a result page,
    // the request that showed it.
    struct Entry {
        GObjectRef<WebKitBackForwardListItem> item;
        int load;
        bool pushedByPage;
        std::optional<SearchRequest> request;
    };
    Entry* entryOf(WebKitBackForwardListItem* item);
    std::vector<Entry> entries_;
    // The look-ups whose result pages loaded, oldest first, with the load of the newest one.
    std::vector<SearchRequest> lookUps_;
    int latestLookUpLoad_ = -1;
    SearchRequest pendingRequest_;
    sigc::signal<void(const SearchRequest&)> resultPageShown_;
    sigc::signal<void(const SearchRequest&)> resultPageLoaded_;
    sigc::signal<void(const SearchRequest&)> lookUpAgain_;
};
