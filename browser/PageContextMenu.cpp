/*
 * Rewrites WebKit's context menu in place, just before it is shown, into a short menu with
 * captions of our own. Stock entries found in the table are swapped for relabelled twins, the rest
 * are removed, and the separators left over are tidied. When the click is on a selection that
 * makes a word, a look-up entry goes on top. The trimmed selection is stored as the menu opens and
 * emitted when that entry is picked, so the word looked up is the one the caption was made from,
 * even if the page changes its selection meanwhile.
 */
#include "browser/PageContextMenu.h"

#include "platform/gobject/Guarded.h"
#include "browser/PageSelection.h"
#include "search/WordRules.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

namespace {
// WebKit's entries that a look-up window keeps, each with a caption of ours; every other entry is left out
// (new windows, downloads, media controls, the inspector, editing styles).
struct KeptEntry {
    WebKitContextMenuAction action;
    const char* caption;
};
// The order here does not matter: a kept entry stays where WebKit put it. The size is part of the
// type, so it has to change with the rows.
constexpr std::array<KeptEntry, 12> keptEntries{{
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "戻る(_B)"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "進む(_F)"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "中止(_S)"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "再読み込み(_R)"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "切り取り(_T)"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "コピー(_C)"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "貼り付け(_P)"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "削除(_D)"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "すべて選択(_A)"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "リンクのアドレスをコピー(_L)"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "画像をコピー(_I)"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "画像のアドレスをコピー(_M)"},
}};
// Counted in characters, not bytes; the ellipsis comes on top, so a cut caption shows 13.
constexpr glong captionCharacters = 12;

bool isSeparator(WebKitContextMenuItem* item) { return webkit_context_menu_item_is_separator(item); }

// Removing entries can leave separators first, last or side by side.
void tidySeparators(WebKitContextMenu* menu)
{
    // The last item left in the menu, null until there is one. It never points to a removed item,
    // which may already be freed. Separator, A, separator, separator, B, separator becomes A,
    // separator, B, separator here.
    WebKitContextMenuItem* previous = nullptr;
    // A copy, since removing an item changes the menu's own list during the walk.
    g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (isSeparator(item) && (!previous || isSeparator(previous)))
            webkit_context_menu_remove(menu, item);
        else
            previous = item;
    }
    // The loop leaves at most one separator at the end, so one check is enough. An empty menu must
    // be ruled out first, because count is unsigned and count - 1 would wrap.
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0 && isSeparator(webkit_context_menu_get_item_at_position(menu, count - 1)))
        webkit_context_menu_remove(menu, webkit_context_menu_get_item_at_position(menu, count - 1));
}
}

PageContextMenu::PageContextMenu(WebKitWebView* view, const PageSelection& selection)
    : view_(view), selection_(selection),
      lookUpAction_(GObjectRef<GSimpleAction>::adopt(g_simple_action_new("look-up-selection", nullptr)))
{
    // One action serves every menu. It carries no parameter; the word comes from menuSelection_.
    g_signal_connect(lookUpAction_.get(), "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
}

PageContextMenu::~PageContextMenu()
{
    // Both objects may live on after this one, and their handlers hold a bare pointer to it. The
    // view must still exist here.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(lookUpAction_.get(), this);
}

std::string PageContextMenu::lookUpCaption(const std::string& selection)
{
    // The UTF-8 stepping below relies on valid input; invalid bytes become replacement characters.
    g_autofree gchar* valid = g_utf8_make_valid(selection.c_str(), static_cast<gssize>(selection.size()));
    std::string oneLine;
    bool space = false;
    for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
        if (g_unichar_isspace(g_utf8_get_char(p))) {
            // A space is only noted here and written once another character follows. So leading
            // and trailing white space vanishes and a run shrinks to one space: " to \n go " gives
            // "to go".
            space = !oneLine.empty();
            continue;
        }
        if (space)
            oneLine += ' ';
        space = false;
        oneLine.append(p, g_utf8_next_char(p) - p);
    }
    if (g_utf8_strlen(oneLine.c_str(), -1) > captionCharacters) {
        // Cuts between characters, never inside a multi-byte one. A text of 12 characters stays
        // whole; one of 13 keeps 12 and gets the ellipsis.
        const char* cut = g_utf8_offset_to_pointer(oneLine.c_str(), captionCharacters);
        oneLine = std::string(oneLine.c_str(), cut) + "…";
    }
    return "「" + oneLine + "」を調べる";
}

int PageContextMenu::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit,
    PageContextMenu* self)
{
    // Walks a copy, because the loop both inserts into and removes from the menu.
    g_autoptr(GList) items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* node = items; node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (isSeparator(item))
            continue;
        const auto action = webkit_context_menu_item_get_stock_action(item);
        const auto kept = std::find_if(
            keptEntries.begin(), keptEntries.end(), [action](const KeptEntry& entry) { return entry.action == action; });
        // WebKit offers Stop also when nothing is loading.
        const bool idleStop = action == WEBKIT_CONTEXT_MENU_ACTION_STOP && !webkit_web_view_is_loading(self->view_);
        if (kept != keptEntries.end() && !idleStop) {
            // The twin takes the old entry's place and pushes it down by one: with the old entry
            // at 2, the twin gets 2 and the old one moves to 3. The removal below then drops the
            // old entry, just as it drops those not kept, so the position must be read before it.
            const int position = g_list_index(webkit_context_menu_get_items(menu), item);
            webkit_context_menu_insert(
                menu, webkit_context_menu_item_new_from_stock_action_with_label(action, kept->caption), position);
        }
        webkit_context_menu_remove(menu, item);
    }
    // Must come before the look-up entry is added, so that the count below tells whether any real
    // entry is left to separate it from.
    tidySeparators(menu);

    // Only a selection that makes a word is offered, and the caption names the word that would be looked up.
    self->menuSelection_ = trimToLetters(self->selection_.text());
    if (webkit_hit_test_result_context_is_selection(hit) && isLookUpWord(self->menuSelection_)) {
        const std::string caption = lookUpCaption(self->menuSelection_);
        // Prepending reverses the order: the separator goes in first so that it ends up below the
        // look-up entry.
        if (webkit_context_menu_get_n_items(menu) > 0)
            webkit_context_menu_prepend(menu, webkit_context_menu_item_new_separator());
        webkit_context_menu_prepend(
            menu, webkit_context_menu_item_new_from_gaction(G_ACTION(self->lookUpAction_.get()), caption.c_str(), nullptr));
    }
    return FALSE; // show the menu
}

void PageContextMenu::onActivate(GSimpleAction*, void*, PageContextMenu* self)
{
    // An error must not unwind through GLib's C frames.
    guarded([&] { self->lookUp_.emit(self->menuSelection_); });
}
