#pragma once
// The bar above a kept copy that stands in for a page the network could not bring: "オフライン表示：… に保存した
// ページです" and a 再読み込み button that tries the site again. It goes when the view loads anything else.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/infobar.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <cstdint>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

class OfflineBar {
public:
    // Puts the bar, hidden, into container at position.
    OfflineBar(Gtk::Box& container, int position, WebKitWebView* view);
    ~OfflineBar();
    OfflineBar(const OfflineBar&) = delete;
    OfflineBar& operator=(const OfflineBar&) = delete;

    // Shows the bar for a copy saved at savedTime (seconds since the epoch).
    void show(std::int64_t savedTime);
    bool isShown() const { return bar_.get_visible(); }
    std::string text() const { return label_.get_text(); }
    Gtk::Button& reloadButton() { return reload_; }

    // Raised by the 再読み込み button.
    sigc::signal<void()>& signalReload() { return reload_signal_; }

    // "オフライン表示：12月26日 10:15 に保存したページです" in local time (the year too when not this year's).
    static std::string textFor(std::int64_t savedTime);

private:
    static void onLoadChanged(WebKitWebView* view, int event, OfflineBar* self);

    WebKitWebView* view_;
    Gtk::InfoBar bar_;
    Gtk::Label label_;
    Gtk::Button reload_;
    sigc::signal<void()> reload_signal_;
};
