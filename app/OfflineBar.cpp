/*
 * Builds an information bar inside a box the owner supplies, hidden until a saved copy is on
 * display. show() words it with the save time and reveals it, and the view's own load signal takes
 * it down again. The button only raises a signal, so reloading is left to whoever connects to it.
 */
#include "app/OfflineBar.h"

#include "browser/OfflinePage.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

OfflineBar::OfflineBar(Gtk::Box& container, int position, WebKitWebView* view) : view_(view), reload_("再読み込み")
{
    bar_.set_message_type(Gtk::MESSAGE_INFO);
    label_.set_line_wrap(true);
    label_.set_xalign(0);
    static_cast<Gtk::Container*>(bar_.get_content_area())->add(label_);
    static_cast<Gtk::Box*>(bar_.get_action_area())->pack_end(reload_, Gtk::PACK_SHRINK);
    reload_.signal_clicked().connect([this] { reload_signal_.emit(); });
    container.pack_start(bar_, Gtk::PACK_SHRINK);
    container.reorder_child(bar_, position);
    label_.show();
    reload_.show();
    // Keeps a show_all() on the window from revealing the bar, which is why the label and button
    // are shown one by one above.
    bar_.set_no_show_all(true);
    bar_.hide();
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

// The view's handler holds a bare this, so it must go first; the view has to outlive the bar.
OfflineBar::~OfflineBar() { g_signal_handlers_disconnect_by_data(view_, this); }

std::string OfflineBar::textFor(std::int64_t savedTime)
{
    g_autoptr(GDateTime) saved = g_date_time_new_from_unix_local(savedTime);
    g_autoptr(GDateTime) now = g_date_time_new_now_local();
    // A time outside GDateTime's range gives null, and the text then simply lacks the date.
    const bool thisYear = saved && g_date_time_get_year(saved) == g_date_time_get_year(now);
    g_autofree gchar* when =
        saved ? g_date_time_format(saved, thisYear ? "%-m月%-d日 %H:%M" : "%Y年%-m月%-d日 %H:%M") : nullptr;
    return std::string("オフライン表示：") + (when ? when : "") + " に保存したページです";
}

void OfflineBar::show(std::int64_t savedTime)
{
    label_.set_text(textFor(savedTime));
    bar_.show();
}

void OfflineBar::onLoadChanged(WebKitWebView* view, int event, OfflineBar* self)
{
    // Loading the kept copy starts a load too, so its address is let through or the bar would
    // vanish at once.
    if (event == WEBKIT_LOAD_STARTED && !isOfflinePageUri(webkit_web_view_get_uri(view)))
        self->bar_.hide();
}
