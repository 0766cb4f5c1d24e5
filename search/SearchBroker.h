#pragma once
#include "search/Site.h"

#include <cstdint>
#include <optional>
#include <string>

struct SearchRequest {
    SearchRequest() = default;
    SearchRequest(std::int32_t siteId, const std::string& word) : siteId(siteId), word(word) {}

    std::int32_t siteId = -1;
    std::string word;

    friend bool operator==(const SearchRequest&, const SearchRequest&) = default;
};

// The one path from a search to the browser: builds the site's query URL and navigates, unless it repeats the last.
class SearchBroker {
public:
    // sites: the catalogue's list, borrowed; it must outlive the broker.
    SearchBroker(BrowserControl* browser, const SiteList& sites);
    // A broker made before its browser: the main window hands it its view as the window is built.
    explicit SearchBroker(const SiteList& sites) : SearchBroker(nullptr, sites) {}
    void setBrowser(BrowserControl* browser) { browser_ = browser; }

    const SiteList& sites() const { return *sites_; }
    // A siteId outside the list navigates nowhere and is otherwise ignored. True when it sent the browser there.
    bool search(const SearchRequest& request);
    // Sends the browser to site's page for word (a site being edited, not in the list), whatever came before; the
    // next search navigates even when it repeats the last. False when the site's character set cannot hold word.
    bool tryOut(const Site& site, const std::string& word);
    // The browser shows request's page again (it went back to it): the same request is a repeat from now on.
    void remember(const SearchRequest& request) { lastRequest_ = request; }
    // The last request's page was lost or never arrived: the same request navigates again.
    void forgetLastRequest() { lastRequest_ = SearchRequest(); }
    // While held, a search waits instead of navigating; release carries out the latest one that waited (a repeat
    // of the last request is dropped then, as always) and gives it back if it navigated.
    void hold() { held_ = true; }
    std::optional<SearchRequest> release();
    bool hasWaitingRequest() const { return held_ && waiting_.siteId >= 0; }

private:
    const SiteList* sites_;
    SearchRequest lastRequest_;
    bool held_ = false;
    SearchRequest waiting_;
    BrowserControl* browser_;
};
