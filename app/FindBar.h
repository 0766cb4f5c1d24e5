#pragma once
// Find in the page: a search bar with an entry under the tabs; every match is highlighted, Enter and Shift+Enter
// go to the next and the previous one, the count is shown beside the entry, Esc closes the bar.
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/searchbar.h>
#include <gtkmm/searchentry.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFindController WebKitFindController;

class FindBar {
public:
    // Puts the bar, closed, into container at position.
    FindBar(Gtk::Box& container, int position, WebKitWebView* view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Shows the bar with the focus in its entry, its text selected.
    void open();
    // Hides the bar, clears the highlights and gives the focus back to the page.
    void close();
    bool isOpen() const;

    Gtk::SearchEntry& entry() { return entry_; }
    // "3 件", "見つかりません", or empty.
    std::string countText() const { return count_.get_text(); }

private:
    void search();
    bool onEntryKey(GdkEventKey* event);
    static void onCounted(WebKitFindController*, unsigned count, FindBar* self);
    static void onFailed(WebKitFindController*, FindBar* self);

    WebKitWebView* view_;
    WebKitFindController* finder_; // the view's
    Gtk::SearchBar bar_;
    Gtk::Box row_;
    Gtk::SearchEntry entry_;
    Gtk::Label count_;
};
