#pragma once
// The name a screen reader gives the web view: the site and the word of the look-up it shows ("Alpha: apple"),
// so that a user who cannot see the tabs knows where the page comes from.
#include "search/SearchBroker.h"

#include <string>

typedef struct _WebKitWebView WebKitWebView;

class ViewAccessibleName {
public:
    explicit ViewAccessibleName(WebKitWebView* view) : view_(view) {}

    // After a search: names the view after the request's site and word. A request for no site shows no page
    // and changes nothing.
    void searched(const SiteList& sites, const SearchRequest& request);

    // A kept copy stands in for the site's page for word: "Alpha: apple（オフライン）".
    void shownOffline(const std::string& siteName, const std::string& word);

    static std::string nameOf(const Site& site, const std::string& word) { return site.name() + ": " + word; }

private:
    WebKitWebView* view_;
};
