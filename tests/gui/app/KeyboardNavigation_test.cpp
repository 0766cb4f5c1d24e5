/*
 * Sends key presses to the main window and the settings dialog and checks which control holds the
 * focus after each one. A test calls start() first, which serves a page, builds both windows from
 * a settings text and leaves the pointers the helpers use. mainFocus() and dialogFocus() turn the
 * focused widget into a readable name, and walk() repeats one key and collects those names, so a
 * whole focus order is compared as a list of strings. The main window's tests load a page before
 * they move the focus, because the page is one of the stops.
 */
#include "app/MainForm.h"

#include "app/PrefForm.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

// The windows used by keyboard alone: real Tab, Shift+Tab and arrow keys through XTEST.
class KeyboardNavigationTest : public testing::Test {
protected:
    // behaviour continues the [Behavior] section: each setting needs its own newline, since the
    // text of the sites follows directly. Only Alpha gets a page here; for Beta the tests look at
    // the request alone.
    void start(const std::string& behaviour)
    {
        // A page taller than the window, with nothing focusable in it: Tab passes through it at once.
        server_.serve("/alpha", "<html><body style='height:5000px'><p>alpha</p></body></html>");
        windows_.reset(new ProgramWindows("[Behavior]\nCallScript=0\n" + behaviour
            + sitesSection({{"Alpha", server_.url("/alpha?q=*")}, {"Beta", server_.url("/beta?q=*")}})));
        form_ = &windows_->form();
        pref_ = &windows_->pref();
    }

    // The part of the main window that has the focus.
    std::string mainFocus() const
    {
        Gtk::Widget* focus = form_->get_focus();
        if (!focus)
            return "nothing";
        // The page is a plain C widget, so the underlying C objects are compared instead of gtkmm
        // wrappers.
        if (GTK_WIDGET(focus->gobj()) == GTK_WIDGET(form_->View->webView()))
            return "page";
        if (focus == form_->PrefButton)
            return "settings button";
        if (focus == form_->HistoryButton)
            return "history button";
        if (focus == form_->WordEdit->get_entry())
            return "word box";
        // A focused tab lies somewhere inside the strip, hence ancestry and not identity. Every
        // tab gives the same name; a test that cares which one compares get_focus() with
        // tabButton().
        if (focus->is_ancestor(*form_->Pages))
            return "tabs";
        // The type name then appears in the failed comparison and tells which unplanned widget
        // took the focus.
        return std::string("other ") + G_OBJECT_TYPE_NAME(focus->gobj());
    }

    // Whether the page's few leftmost columns hold a line of pixels that are not the page's white along a
    // good part of its height: the focus ring (the right edge has the scroll bar).
    bool pageShowsFocusRing() const
    {
        GtkWidget* view = GTK_WIDGET(form_->View->webView());
        const int width = gtk_widget_get_allocated_width(view);
        const int height = gtk_widget_get_allocated_height(view);
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(view), 0, 0, width, height);
        // No picture counts as no ring, and a wait for the ring simply tries again.
        if (!shot)
            return false;
        const int stride = gdk_pixbuf_get_rowstride(shot);
        const int channels = gdk_pixbuf_get_n_channels(shot);
        const guchar* pixels = gdk_pixbuf_get_pixels(shot);
        int marked = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 6; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                // The AND of the three channels is 255 only when each of them is, so the faintest
                // tint counts: 255, 255, 254 gives 254.
                marked += (p[0] & p[1] & p[2]) != 255;
            }
        // pixels points into the shot, so it is released only after the scan.
        g_object_unref(shot);
        // A vertical line one pixel wide marks each row once. In a view 400 high that is about 400
        // marks, well over the 100 to be exceeded, while a few stray pixels stay below it. The
        // body's default margin of 8 pixels keeps the text out of the six columns.
        return marked > height / 4;
    }

    // The cast holds only while the focus is on a button or a class derived from it, such as a
    // check box. A new kind of control in the dialog's order needs its own case here.
    std::string dialogFocus() const
    {
        Gtk::Widget* focus = pref_->get_focus();
        return focus ? std::string(static_cast<Gtk::Button*>(focus)->get_label()) : "nothing";
    }

    // Presses key once per expected stop and says where the focus went each time; the focus can take a
    // moment when it passes through the page, whose process answers the key.
    std::vector<std::string> walk(const std::string& key, const std::vector<std::string>& expected,
        const std::function<std::string()>& where)
    {
        std::vector<std::string> stops;
        for (const std::string& stop : expected) {
            pressKeys(key);
            runUntil([&] { return where() == stop; }, 3000);
            // Read again after the wait, so a missed stop records where the focus really is and
            // the walk goes on. The caller then sees the whole actual order, at a cost of up to 3
            // s per wrong stop.
            stops.push_back(where());
        }
        return stops;
    }

    // Declared first and so destroyed last: the windows are gone before the server their pages
    // talk to.
    TestServer server_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TMainFormUI* form_ = nullptr;
    TPrefFormUI* pref_ = nullptr;
};

using Stops = std::vector<std::string>;

TEST_F(KeyboardNavigationTest, TabWalksTheMainWindowInTheDesignedOrderShiftTabBackAndAltDownOpensTheHistory)
{
    start("ReadClipboard=0\n");
    ASSERT_TRUE(windows_->pressForPage("Return"));
    // Six presses go round the five stops and show the wrap. The backward walk begins where this
    // one ends, at the history button, so the two cannot be swapped.
    const Stops forward{"history button", "settings button", "tabs", "page", "word box", "history button"};
    EXPECT_EQ(walk("Tab", forward, [this] { return mainFocus(); }), forward);
    EXPECT_TRUE(form_->get_focus_visible()) << "the focus is drawn once the keyboard moves it";
    const Stops backward{"word box", "page", "tabs", "settings button", "history button", "word box"};
    EXPECT_EQ(walk("shift+Tab", backward, [this] { return mainFocus(); }), backward);

    pressKeys("alt+Down");
    EXPECT_TRUE(runUntil([&] { return form_->WordEdit->property_popup_shown().get_value(); }, 3000)) << "the history opens";
    pressKeys("Escape");
    EXPECT_TRUE(runUntil([&] { return !form_->WordEdit->property_popup_shown().get_value(); }, 3000));
}

TEST_F(KeyboardNavigationTest, ArrowKeysOnTheTabsSelectAndSearchAsAClickDoes)
{
    start("ReadClipboard=0\n");
    form_->WordEdit->get_entry()->set_text("apple");
    ASSERT_TRUE(windows_->pressForPage("Return"));
    EXPECT_EQ(walk("shift+Tab", {"page", "tabs"}, [this] { return mainFocus(); }), (Stops{"page", "tabs"}));
    pressKeys("Right");
    // Return made the first request, so a second one is the arrow key's own look-up.
    ASSERT_TRUE(runUntil([&] { return server_.requests().size() >= 2; }));
    EXPECT_EQ(server_.requests().back(), "/beta?q=apple");
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    EXPECT_EQ(mainFocus(), "tabs");
    pressKeys("Left");
    ASSERT_TRUE(runUntil([&] { return server_.requests().size() >= 3; }));
    EXPECT_EQ(server_.requests().back(), "/alpha?q=apple");
    EXPECT_EQ(form_->Pages->selectedIndex(), 0);

    // Back to the second tab: with the first one selected, entering at the selected tab could not
    // be told from entering at the start of the strip.
    pressKeys("Right");
    ASSERT_TRUE(runUntil([&] { return form_->Pages->selectedIndex() == 1; }));
    EXPECT_EQ(walk("Tab", {"page"}, [this] { return mainFocus(); }), Stops{"page"}) << "the strip is one stop";
    EXPECT_EQ(walk("shift+Tab", {"tabs"}, [this] { return mainFocus(); }), Stops{"tabs"});
    EXPECT_EQ(form_->get_focus(), &form_->Pages->tabButton(1)) << "Tab enters the strip at the selected tab";
}

TEST_F(KeyboardNavigationTest, ThePageShowsTheFocusAndScrollsByKeyboardOnceItHasIt)
{
    start("ReadClipboard=0\n");
    ASSERT_TRUE(windows_->pressForPage("Return"));
    EXPECT_EQ(walk("shift+Tab", {"page"}, [this] { return mainFocus(); }), Stops{"page"});
    EXPECT_TRUE(runUntil([&] { return pageShowsFocusRing(); }, 3000)) << "a ring shows that the page has the focus";
    pressKeys("Page_Down");
    // The page scrolls in its own process, so its offset is polled. It arrives as text, hence the
    // comparison with a string.
    EXPECT_TRUE(runUntil([&] { return evaluateInPage(form_->View->webView(), "window.scrollY") != "0"; }, 5000));
    pressKeys("shift+Tab");
    EXPECT_TRUE(runUntil([&] { return !pageShowsFocusRing(); }, 3000)) << "the ring goes with the focus";
}

TEST_F(KeyboardNavigationTest, TabWalksTheSettingsDialogButtonsFirstThenTheBoxesTopToBottom)
{
    start("ReadClipboard=1\nSearchOnFocus=0\n"); // every box enabled
    pref_->set_transient_for(*form_);
    showActive(*pref_);
    EXPECT_EQ(dialogFocus(), "OK") << "the first control in the order has the focus at first";
    // Eleven presses lead from OK round to OK again; the backward list is the same round reversed
    // and starts from there.
    const Stops forward{"Cancel", "クリップボードをよむ", "フォーカスと同時に検索", "ドラッグ突入と同時に検索",
        "スクリプトによる後処理", "ダブルクリックで検索", "履歴を保存する", "", "サイトの編集…", "変更…", "OK"}; // "": the appearance list
    EXPECT_EQ(walk("Tab", forward, [this] { return dialogFocus(); }), forward);
    EXPECT_TRUE(pref_->get_focus_visible());
    const Stops backward{"変更…", "サイトの編集…", "", "履歴を保存する", "ダブルクリックで検索", "スクリプトによる後処理", "ドラッグ突入と同時に検索", "フォーカスと同時に検索", "クリップボードをよむ",
        "Cancel", "OK"};
    EXPECT_EQ(walk("shift+Tab", backward, [this] { return dialogFocus(); }), backward);
    pref_->hide();
}

}
