#pragma once
// The memory of look-ups: each look-up is recorded in the history with its page's visible text, and its page is
// kept as a copy once shown (after the site script has tidied it), both after the page is on screen and off the
// main loop's way. When a later look-up of the same word on the same site fails for want of the network, the
// kept copy is shown in its place.
#include "memory/HistoryStore.h"
#include "platform/gobject/GObjectRef.h"
#include "memory/OfflineCopies.h"
#include "search/Site.h"

#include <sigc++/signal.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

class LookUpMemory {
public:
    struct Options {
        std::string historyPath = HistoryStore::defaultPath();
        // The folder the view's context shows copies from (WebContext).
        std::string copyFolder = OfflineCopies::defaultFolder();
        // Asked at each look-up, so that a change of the settings is in force at once.
        std::function<bool()> keepHistory = [] { return true; };
        std::function<std::uint64_t()> copyLimitBytes = [] { return std::uint64_t{200} << 20; };
    };
    struct ShownCopy {
        std::string site;
        std::string word;
        std::int64_t savedTime = 0;
    };

    LookUpMemory(WebKitWebView* view, Options options);
    ~LookUpMemory();
    LookUpMemory(const LookUpMemory&) = delete;
    LookUpMemory& operator=(const LookUpMemory&) = delete;

    // The view has been sent to site's result page for word.
    void requested(const Site& site, const std::string& word);
    // The top-level page has loaded and its site script, if any, has run.
    void pageShown();
    // The requested page did not arrive: the look-up is recorded without a page.
    void pageFailed();
    // The requested page did not arrive for want of the network: shows the look-up's kept copy in its place.
    // False when there is none.
    bool showCopy();
    // Raised when a kept copy stands in for a page.
    sigc::signal<void(const ShownCopy&)>& signalCopyShown() { return copyShown_; }

    // Opened on first use.
    HistoryStore& history();
    OfflineCopies& copies() { return *copies_; }
    // Forgets the look-ups and their copies.
    void remove(const std::vector<LookUp>& lookUps);
    void clear();

    // Raised after a look-up has been recorded (the history window follows it).
    sigc::signal<void()>& signalRecorded() { return recorded_; }

private:
    struct TextJob;
    struct Pending {
        LookUpRecord record;
    };
    void record(const LookUpRecord& lookUp, const std::string& text);
    void readPage();
    void newCancellable();
    static void onLoadChanged(WebKitWebView* view, int event, LookUpMemory* self);
    static void onTextRead(void* view, void* result, void* self);
    static void onSaved(void* view, void* result, void* self);

    WebKitWebView* view_;
    Options options_;
    std::shared_ptr<LookUpMemory*> alive_;
    unsigned page_ = 0; // counts the loads started
    std::unique_ptr<HistoryStore> history_;
    std::shared_ptr<OfflineCopies> copies_;
    std::optional<Pending> pending_;   // requested, page not yet shown
    std::optional<Pending> reading_;   // shown, its text and copy being taken
    std::string readingUri_;
    GObjectRef<GCancellable> cancellable_; // cancelled when its page goes
    unsigned idle_ = 0;
    sigc::signal<void(const ShownCopy&)> copyShown_;
    sigc::signal<void()> recorded_;
};
