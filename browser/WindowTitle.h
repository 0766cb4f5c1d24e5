#pragma once
// The main window's title names the word and the site of the result page it shows ("apple – 英辞郎 – Wordlark"),
// so that the desktop's window list and screen readers tell windows apart; "Wordlark" before the first page.
#include "search/SearchBroker.h"

#include <string>

namespace Gtk {
class Window;
}

class WindowTitle {
public:
    explicit WindowTitle(Gtk::Window& window) : window_(window) {}

    // A result page for request has been shown. A request for no site changes nothing.
    void shown(const SiteList& sites, const SearchRequest& request);

    // The word on one line: a word of two lines has its line breaks as spaces.
    static std::string titleOf(const std::string& word, const std::string& siteName);

private:
    Gtk::Window& window_;
};
