#include "browser/PageContextMenu.h"

#include "browser/PageSelection.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

namespace {
constexpr std::array<WebKitContextMenuAction, 9> pointlessActions{
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
    WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
};
constexpr glong captionCharacters = 12;

bool isSeparator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

// Removing entries can leave separators first, last or side by side.
void tidySeparators(WebKitContextMenu* menu)
{
    WebKitContextMenuItem* previous = nullptr;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (isSeparator(item) && (!previous || isSeparator(previous)))
            webkit_context_menu_remove(menu, item);
        else
            previous = item;
    }
    g_list_free(items);
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0 && isSeparator(webkit_context_menu_get_item_at_position(menu, count - 1)))
        webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, count - 1));
}
}

PageContextMenu::PageContextMenu(WebKitWebView* view, const PageSelection& selection)
    : view_(view), selection_(selection), lookUpAction_(g_simple_action_new("look-up-selection", nullptr))
{
    g_signal_connect(lookUpAction_, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
}

PageContextMenu::~PageContextMenu()
{
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(lookUpAction_, this);
    g_object_unref(lookUpAction_);
}

std::string PageContextMenu::lookUpCaption(const std::string& selection)
{
    gchar* valid = g_utf8_make_valid(selection.c_str(), static_cast<gssize>(selection.size()));
    std::string oneLine;
    bool space = false;
    for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
        if (g_unichar_isspace(g_utf8_get_char(p))) {
            space = !oneLine.empty();
            continue;
        }
        if (space)
            oneLine += ' ';
        space = false;
        oneLine.append(p, g_utf8_next_char(p) - p);
    }
    g_free(valid);
    if (g_utf8_strlen(oneLine.c_str(), -1) > captionCharacters) {
        const char* cut = g_utf8_offset_to_pointer(oneLine.c_str(), captionCharacters);
        oneLine = std::string(oneLine.c_str(), cut) + "…";
    }
    return "「" + oneLine + "」を調べる";
}

int PageContextMenu::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
    PageContextMenu* self)
{
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        const auto action = webkit_context_menu_item_get_stock_action(item);
        if (std::find(pointlessActions.begin(), pointlessActions.end(), action) != pointlessActions.end())
            webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    tidySeparators(menu);

    self->menuSelection_ = self->selection_.text();
    if (webkit_hit_test_result_context_is_selection(hit) && !self->menuSelection_.empty()) {
        const std::string caption = lookUpCaption(self->menuSelection_);
        if (webkit_context_menu_get_n_items(menu) > 0)
            webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
        webkit_context_menu_prepend(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(self->lookUpAction_), caption.c_str(), nullptr));
    }
    return FALSE; // show the menu
}

void PageContextMenu::onActivate(GSimpleAction*, void*, PageContextMenu* self)
{
    // An error must not unwind through GLib's C frames.
    try {
        self->lookUp_.emit(self->menuSelection_);
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}
