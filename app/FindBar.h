#pragma once
// Find in the page: a search bar with an entry under the tabs; every match is highlighted, Enter and Shift+Enter
// (or the two arrow buttons) go to the next and the previous one, which one is shown and how many there are is
// said beside the entry ("3 / 43 件"), Esc closes the bar.
#include "platform/gobject/GObjectRef.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/searchbar.h>
#include <gtkmm/searchentry.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitFindController WebKitFindController;
typedef struct _GCancellable GCancellable;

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
    // "3 / 43 件", "見つかりません", or empty.
    std::string countText() const { return count_.get_text(); }
    Gtk::Button& previousButton() { return previous_; }
    Gtk::Button& nextButton() { return next_; }

private:
    void search();
    void step(bool backwards);
    bool onEntryKey(GdkEventKey* event);
    void showCount();
    void askWhichMatch();
    static void onCounted(WebKitFindController*, unsigned count, FindBar* self);
    static void onFound(WebKitFindController*, unsigned count, FindBar* self);
    static void onFailed(WebKitFindController*, FindBar* self);

    WebKitWebView* view_;
    WebKitFindController* finder_; // the view's
    Gtk::SearchBar bar_;
    Gtk::Box row_;
    Gtk::SearchEntry entry_;
    Gtk::Button previous_;
    Gtk::Button next_;
    Gtk::Label count_;
    unsigned matches_ = 0;
    unsigned shown_ = 0; // which match is selected, from 1; 0 while not known
    unsigned asked_ = 0; // questions to the page about it, so that only the latest answer counts
    GObjectRef<GCancellable> questions_; // cancelled when the bar goes, before an answer could reach it
};
