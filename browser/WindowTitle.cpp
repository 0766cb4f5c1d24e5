/*
 * Composes a title from the request's word and the name its site id finds in the list, then sets
 * it on the borrowed window.
 */
#include "browser/WindowTitle.h"

#include <gtkmm/window.h>

#include <algorithm>

void WindowTitle::shown(const SiteList& sites, const SearchRequest& request)
{
    if (request.siteId < 0 || std::size_t(request.siteId) >= sites.size())
        return;
    window_.set_title(titleOf(request.word, sites[request.siteId].name()));
}

std::string WindowTitle::titleOf(const std::string& word, const std::string& siteName)
{
    std::string oneLine = word;
    // No UTF-8 character is split: the bytes of a multi-byte one are all 0x80 or above.
    std::replace_if(oneLine.begin(), oneLine.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    return oneLine + " – " + siteName + " – Wordlark";
}
