/*
 * Drives the page's context menu the way a user does: a right click on an element, then arrow
 * keys, Return or Escape. The menu is watched from two sides. openMenuCaptions() reads the
 * captions from the GTK menu on the screen, while the fixture's context-menu handler keeps the
 * stock actions of WebKit's own menu in actions_, which offers() searches. Each test closes its
 * menu before it opens another, since openMenuAt() is content with any menu that is open.
 */
#include "browser/PageContextMenu.h"

#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace {
// The empty paragraph has a height so that there is a place to click with neither text nor link
// under it.
const char* const page = R"(<!doctype html><body style="font-size:30px">
<p><span id="word">cherry</span> tart</p><p><a id="link" href="/elsewhere">a link</a></p>
<p><span id="kanji">医者</span> <span id="number">2024</span></p><p id="blank" style="height:60px"></p></body>)";

// The captions of the entries of the popup menu that is open now; empty when none is.
std::vector<std::string> openMenuCaptions()
{
    std::vector<std::string> captions;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* node = toplevels; node; node = node->next) {
        // GTK shows a popup menu inside a toplevel window of its own, so a visible toplevel whose
        // child is a GtkMenu is the open menu. Windows without a child are skipped.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
        if (!gtk_widget_get_visible(GTK_WIDGET(node->data)) || !child || !GTK_IS_MENU(child))
            continue;
        GList* items = gtk_container_get_children(GTK_CONTAINER(child));
        for (GList* item = items; item; item = item->next)
            if (!GTK_IS_SEPARATOR_MENU_ITEM(item->data))
                captions.push_back(gtk_menu_item_get_label(GTK_MENU_ITEM(item->data)));
        g_list_free(items);
    }
    // The list belongs to the caller, but the windows in it do not, so only the list is freed.
    g_list_free(toplevels);
    return captions;
}

class PageContextMenuTest : public PageFixture {
protected:
    void SetUp() override
    {
        server_.serve("/dict", page);
        start({{"dict", "/dict?q=*"}});
        lookUpAndWait("start");
        // Handlers run in the order they were connected. This one is connected after start(), so
        // it sees the menu with the changes of handlers connected earlier, and FALSE lets the menu
        // open.
        g_signal_connect(view(), "context-menu", G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                                                WebKitHitTestResult*, PageContextMenuTest* self) {
            // Only the latest menu counts; without this, offers() would also find actions of
            // earlier ones.
            self->actions_.clear();
            for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
                self->actions_.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
            return FALSE;
        }),
            this);
    }

    void openMenuAt(const std::string& id)
    {
        clickAt(elementPoint(id), 3);
        ASSERT_TRUE(runUntil([] { return !openMenuCaptions().empty(); }));
    }

    bool offers(WebKitContextMenuAction action) const
    {
        return std::find(actions_.begin(), actions_.end(), action) != actions_.end();
    }

    std::vector<WebKitContextMenuAction> actions_;
};

TEST_F(PageContextMenuTest, TheSelectionIsLookedUpFromTheMenu)
{
    evaluateInPage(view(), "getSelection().selectAllChildren(document.getElementById('word')); 0");
    // The selection reaches the form some time after the page has made it, so the menu is opened
    // only once it has arrived.
    ASSERT_TRUE(runUntil([&] { return form_->selection.text() == "cherry"; }));
    openMenuAt("word");
    EXPECT_EQ(openMenuCaptions().front(), "「cherry」を調べる");
    server_.clearRequests();
    // The first Down picks the first entry, which the check above has shown to be the look-up.
    pressKeys("Down");
    pressKeys("Return");
    ASSERT_TRUE(waitForPage("q=cherry"));
    EXPECT_EQ(word(), "cherry");
    EXPECT_TRUE(openMenuCaptions().empty());
}

TEST_F(PageContextMenuTest, ASelectionIsOfferedOnlyWhenItMakesAWordOfAnyScript)
{
    // Digits alone do not make a word, so for 2024 no look-up entry is put in front and the copy
    // entry comes first.
    const struct {
        const char* id;
        const char* first; // the menu's first entry
    } cases[] = {
        {"kanji", "「医者」を調べる"},
        {"number", "コピー(_C)"},
        {"word", "「cherry」を調べる"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        evaluateInPage(view(), std::string("getSelection().selectAllChildren(document.getElementById('") + c.id + "')); 0");
        ASSERT_TRUE(runUntil([&] { return !form_->selection.text().empty(); }));
        openMenuAt(c.id);
        EXPECT_EQ(openMenuCaptions().front(), c.first);
        pressKeys("Escape");
        // The menu must be gone before the next round, or openMenuAt() would take the old one for
        // the new.
        ASSERT_TRUE(runUntil([] { return openMenuCaptions().empty(); }));
    }
    evaluateInPage(view(), "getSelection().selectAllChildren(document.getElementById('kanji')); 0");
    openMenuAt("kanji");
    pressKeys("Down");
    pressKeys("Return");
    // The word goes into the address as percent-encoded UTF-8, three bytes for each of the two
    // characters: E5 8C BB and E8 80 85.
    ASSERT_TRUE(waitForPage("q=%E5%8C%BB%E8%80%85"));
    EXPECT_EQ(word(), "医者");
}

TEST_F(PageContextMenuTest, EveryEntryShownHasACaptionOfOurOwn)
{
    const struct {
        const char* id;
        std::vector<std::string> captions;
    } cases[] = {
        {"blank", {"戻る(_B)", "進む(_F)", "再読み込み(_R)"}},
        {"link", {"リンクのアドレスをコピー(_L)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        openMenuAt(c.id);
        // The whole list is compared, so one more entry, for instance one with WebKit's own
        // caption, fails the test.
        EXPECT_EQ(openMenuCaptions(), c.captions);
        pressKeys("Escape");
        ASSERT_TRUE(runUntil([] { return openMenuCaptions().empty(); }));
    }
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // A known text goes in first, so that the link's address can only have come from the menu
    // entry.
    gtk_clipboard_set_text(clipboard, "before", -1);
    openMenuAt("link");
    pressKeys("Down");
    pressKeys("Return"); // the entry still does WebKit's work
    EXPECT_TRUE(runUntil([&] {
        // Runs the main loop until the clipboard's owner has answered. The result is null when
        // there is no text, and otherwise the caller's to free.
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        const bool copied = text && std::string(text) == server_.url("/elsewhere");
        g_free(text);
        return copied;
    }));
}

TEST_F(PageContextMenuTest, ALinkOffersNoNewWindowAndNoDownloadAndNoLookUpWithoutASelection)
{
    openMenuAt("link");
    EXPECT_TRUE(offers(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD)) << "the rest stays";
    EXPECT_FALSE(offers(WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW));
    EXPECT_FALSE(offers(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
    // An entry that is not one of WebKit's stock actions reports itself as custom, so this stands
    // for the look-up entry.
    EXPECT_FALSE(offers(WEBKIT_CONTEXT_MENU_ACTION_CUSTOM));
    pressKeys("Escape");
    EXPECT_TRUE(runUntil([] { return openMenuCaptions().empty(); }));
}

TEST(PageContextMenuCaption, ShortensTheSelectionToOneLineOfAFewCharacters)
{
    // Runs of white space, line ends included, become one space and the ends are trimmed. What is
    // longer than 12 characters is cut there and gets an ellipsis: "a rather lon" and 辞書をひく人のための道具
    // are 12 characters each, though the second takes 36 bytes.
    const struct {
        const char* selection;
        const char* caption;
    } cases[] = {
        {"apple", "「apple」を調べる"},
        {"  two\r\n  lines ", "「two lines」を調べる"},
        {"a rather long selection of words", "「a rather lon…」を調べる"},
        {"辞書をひく人のための道具です", "「辞書をひく人のための道具…」を調べる"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.caption, PageContextMenu::lookUpCaption(c.selection)) << c.selection;
}
}
