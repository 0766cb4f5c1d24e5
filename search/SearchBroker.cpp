#include "search/SearchBroker.h"

#include <utility>

SearchBroker::SearchBroker(BrowserControl* browser, const SiteList& sites)
    : sites_(&sites), lastRequest_(), browser_(browser)
{
}

bool SearchBroker::search(const SearchRequest& request)
{
    // With no sites configured the window asks for tab -1; that is no search at all.
    if (request.siteId < 0 || static_cast<std::size_t>(request.siteId) >= sites_->size())
        return false;
    if (held_) {
        waiting_ = request;
        return false;
    }
    if (request == lastRequest_)
        return false;
    const std::optional<URLString> url = sites_->at(static_cast<std::size_t>(request.siteId)).queryURL(request.word);
    if (!url)
        return false; // the site's character set cannot hold the word
    browser_->Navigate(*url);
    // Only a request that reached the browser counts as sent.
    lastRequest_.word = request.word;
    lastRequest_.siteId = request.siteId;
    return true;
}

bool SearchBroker::tryOut(const Site& site, const std::string& word)
{
    const std::optional<URLString> url = site.queryURL(word);
    if (!url)
        return false;
    browser_->Navigate(*url);
    lastRequest_ = SearchRequest();
    return true;
}

std::optional<SearchRequest> SearchBroker::release()
{
    held_ = false;
    const SearchRequest waiting = std::exchange(waiting_, SearchRequest());
    if (waiting.siteId >= 0 && search(waiting))
        return waiting;
    return std::nullopt;
}
