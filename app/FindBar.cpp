#include "app/FindBar.h"

#include <webkit2/webkit2.h>

namespace {
constexpr unsigned findOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
}

FindBar::FindBar(Gtk::Box& container, int position, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)), row_(Gtk::ORIENTATION_HORIZONTAL, 6)
{
    entry_.set_width_chars(20);
    entry_.get_accessible()->set_name("ページ内を検索");
    row_.pack_start(entry_, Gtk::PACK_SHRINK);
    row_.pack_start(count_, Gtk::PACK_SHRINK);
    bar_.add(row_);
    bar_.connect_entry(entry_);
    bar_.set_show_close_button(true);
    bar_.get_style_context()->add_class("find-bar");
    container.pack_start(bar_, Gtk::PACK_SHRINK);
    container.reorder_child(bar_, position);
    bar_.show_all();

    entry_.signal_search_changed().connect(sigc::mem_fun(*this, &FindBar::search));
    entry_.signal_key_press_event().connect(sigc::mem_fun(*this, &FindBar::onEntryKey), false);
    // Esc in the entry, and the bar's close button.
    entry_.signal_stop_search().connect(sigc::mem_fun(*this, &FindBar::close));
    bar_.property_search_mode_enabled().signal_changed().connect([this] {
        if (!bar_.get_search_mode())
            close();
    });
    g_signal_connect(finder_, "counted-matches", G_CALLBACK(onCounted), this);
    g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(onFailed), this);
}

FindBar::~FindBar() { g_signal_handlers_disconnect_by_data(finder_, this); }

void FindBar::open()
{
    bar_.set_search_mode(true);
    entry_.grab_focus();
    entry_.select_region(0, -1);
    if (!entry_.get_text().empty())
        search();
}

void FindBar::close()
{
    if (bar_.get_search_mode())
        bar_.set_search_mode(false); // comes back here through the property
    webkit_find_controller_search_finish(finder_);
    count_.set_text("");
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

bool FindBar::isOpen() const { return bar_.get_search_mode(); }

void FindBar::search()
{
    const std::string text = entry_.get_text();
    if (text.empty()) {
        webkit_find_controller_search_finish(finder_);
        count_.set_text("");
        return;
    }
    webkit_find_controller_search(finder_, text.c_str(), findOptions, G_MAXUINT);
    webkit_find_controller_count_matches(finder_, text.c_str(), findOptions, G_MAXUINT);
}

bool FindBar::onEntryKey(GdkEventKey* event)
{
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter)
        return false;
    if (entry_.get_text().empty())
        return true;
    if (event->state & GDK_SHIFT_MASK)
        webkit_find_controller_search_previous(finder_);
    else
        webkit_find_controller_search_next(finder_);
    return true;
}

void FindBar::onCounted(WebKitFindController*, unsigned count, FindBar* self)
{
    if (!self->isOpen())
        return; // the answer to a search made before the bar closed
    self->count_.set_text(count == 0 ? "見つかりません" : std::to_string(count) + " 件");
}

void FindBar::onFailed(WebKitFindController*, FindBar* self)
{
    if (self->isOpen())
        self->count_.set_text("見つかりません");
}
