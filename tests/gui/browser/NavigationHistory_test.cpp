/*
 * Checks that Back and Forward move between look-ups, not merely between WebKit's entries, and
 * bring back the word and site tab along with the page. The tests load pages from a local server
 * through the form or straight into the view, go back by key, button or mouse, and wait for the
 * address before reading the form. Pages that push entries of their own test the case where
 * WebKit's list alone would not lead back.
 */
#include "support/Loop.h"
#include "support/PageFixture.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {
class NavigationHistoryTest : public PageFixture {
protected:
    // The star stands for the word: "apple" on tab 0 loads /dict?q=apple, and "pear" on tab 1
    // loads /wiki/pear.
    void SetUp() override { start({{"dict", "/dict?q=*"}, {"wiki", "/wiki/*"}}); }

    // Looks up "apple" on the first site, then "flood" on the second, whose page runs onLoad once loaded.
    void lookUpAfterAppleAPageThatRuns(const std::string& onLoad)
    {
        // onLoad becomes the body of a function, so it must be whole statements.
        server_.serve("/wiki/flood", "<!doctype html><title>flood</title><script>addEventListener('load', () => {"
                + onLoad + "});</script>");
        lookUpAndWait("apple");
        form_->Pages->setSelectedIndex(1);
        form_->WordEdit->get_entry()->set_text("flood");
        // Does not wait, because the page changes its own address as it loads; each caller waits
        // for its own sign.
        form_->search();
    }
};

// WebKit keeps 100 entries: a page that pushes more pushes the earlier look-ups out of reach.
TEST_F(NavigationHistoryTest, BackGoesToThePreviousLookUpPastTheEntriesAPagePushedByItself)
{
    lookUpAfterAppleAPageThatRuns(
        " for (let i = 0; i < 50; ++i) history.pushState({}, '', '/wiki/flood?' + i); fetch('/pushed'); ");
    // The request reaches the server and the address reaches the view by separate ways, so both
    // are awaited. i runs from 0 to 49, which makes ?49 the last address.
    ASSERT_TRUE(runUntil([&] {
        const auto requests = server_.requests();
        return !requests.empty() && requests.back() == "/pushed" && pageUri().find("/wiki/flood?49") != std::string::npos;
    }));

    pressKeys("alt+Left");
    EXPECT_TRUE(waitForPage("/dict?q=apple")) << pageUri();
}

TEST_F(NavigationHistoryTest, BackReachesThePreviousLookUpThatAPagePushedOutOfTheList)
{
    // pushState throws once WebKit refuses more entries; finally sends the request all the same.
    lookUpAfterAppleAPageThatRuns(" try { for (let i = 0; i < 150; ++i) history.pushState({}, '', '/wiki/flood?' + i); }"
                                  " finally { fetch('/pushed'); } ");
    ASSERT_TRUE(runUntil([&] {
        const auto requests = server_.requests();
        return !requests.empty() && requests.back() == "/pushed" && !webkit_web_view_is_loading(view());
    }));
    // WebKit lets a page push about 100 entries before it refuses more; with the page's own entry that is more
    // than the list keeps, so the first look-up's entry is gone.
    ASSERT_FALSE(webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(view()), -100));

    pressKeys("alt+Left");
    EXPECT_TRUE(waitForPage("/dict?q=apple")) << pageUri();
    // WebKit no longer holds this entry, so the word and tab cannot come from its list. They may
    // follow the address a little later, hence the wait.
    EXPECT_TRUE(runUntil([&] { return word() == "apple" && form_->Pages->selectedIndex() == 0; })) << word();
}

TEST_F(NavigationHistoryTest, BackAndForwardRestoreThePageItsWordAndItsTab)
{
    EXPECT_FALSE(form_->BackButton->get_sensitive());
    EXPECT_FALSE(form_->ForwardButton->get_sensitive());
    lookUpAndWait("apple");
    // One look-up has nothing before it to go back to.
    EXPECT_FALSE(form_->BackButton->get_sensitive());
    form_->Pages->setSelectedIndex(1);
    lookUpAndWait("pear");
    EXPECT_TRUE(form_->BackButton->get_sensitive());
    EXPECT_FALSE(form_->ForwardButton->get_sensitive());

    pressKeys("alt+Left");
    ASSERT_TRUE(waitForPage("/dict?q=apple"));
    ASSERT_TRUE(runUntil([&] { return word() == "apple"; })) << word();
    EXPECT_EQ(form_->Pages->selectedIndex(), 0);
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(view()))), "dict: apple")
        << "a screen reader names what the page shows";
    EXPECT_FALSE(form_->BackButton->get_sensitive());
    EXPECT_TRUE(form_->ForwardButton->get_sensitive());

    // The box names what the page shows: Enter on it loads nothing again.
    server_.clearRequests();
    form_->WordEdit->get_entry()->grab_focus();
    pressKeys("Return");
    // Allows time for an unwanted request to arrive before the list is checked.
    runFor(300);
    EXPECT_TRUE(server_.requests().empty());

    clickWidget(*form_->ForwardButton);
    ASSERT_TRUE(waitForPage("/wiki/pear"));
    ASSERT_TRUE(runUntil([&] { return word() == "pear"; })) << word();
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);

    clickAt(pagePoint(100, 100), 8); // the mouse's back button
    ASSERT_TRUE(waitForPage("/dict?q=apple"));
    // Button 9 is the mouse's forward button.
    clickAt(pagePoint(100, 100), 9);
    ASSERT_TRUE(waitForPage("/wiki/pear"));
    pressKeys("alt+Right"); // nowhere to go
    runFor(200);
    EXPECT_EQ(pageUri(), server_.url("/wiki/pear"));
}

TEST_F(NavigationHistoryTest, BackToAPageReachedByALinkLeavesTheWordBoxAlone)
{
    server_.serve("/dict", R"(<!doctype html><body><a id="next" href="/elsewhere">next</a></body>)");
    lookUpAndWait("apple");
    // Loaded past the form, so this page and the next belong to no word.
    webkit_web_view_load_uri(view(), server_.url("/elsewhere").c_str());
    ASSERT_TRUE(waitForPage("/elsewhere"));
    webkit_web_view_load_uri(view(), server_.url("/further").c_str());
    ASSERT_TRUE(waitForPage("/further"));
    form_->WordEdit->get_entry()->set_text("typed");
    pressKeys("alt+Left");
    ASSERT_TRUE(waitForPage("/elsewhere"));
    // A late change to the box would show within this time.
    runFor(200);
    EXPECT_EQ(word(), "typed");
    // This step reaches a look-up again, so its word replaces what was typed.
    pressKeys("alt+Left");
    ASSERT_TRUE(waitForPage("/dict?q=apple"));
    ASSERT_TRUE(runUntil([&] { return word() == "apple"; })) << word();
}
}
