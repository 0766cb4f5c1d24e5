/*
 * Drives the main window against a local test server, using real key presses and clicks as well as
 * direct calls, and judges the result by the requests the server logged, the history, the tabs,
 * the title and the status bar. A test first puts a settings file in place, then opens the windows
 * on it, acts, and waits for requests or pages by running the event loop. The windows must go
 * before the settings file they were opened on, and the pointers to the forms are good only
 * between opening and shutting. Where a test must show that nothing was sent, it either lets the
 * loop run for a fixed time or sends one more search and compares the whole request log.
 */
#include "app/MainForm.h"
#include "browser/LostPage.h"

#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "platform/webview/PageLoss.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"
#include "support/WebProcesses.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <webkit2/webkit2.h>

#include <signal.h>

namespace {

// The program's windows on a catalogue of sites served by the test server. The clipboard is not read on
// activation and no site script runs here, so that only the searches under test happen.
class MainFormTest : public testing::Test {
protected:
    void start(int siteCount, const std::string& behaviour = "")
    {
        // Site i is named "site<i>" and answers under "/s<i>", so a logged path tells which tab
        // was searched. The * in the template is where the word goes: on site 0, "cat" is
        // requested as "/s0?q=cat".
        std::vector<std::pair<std::string, std::string>> sites;
        for (int i = 0; i < siteCount; ++i)
            sites.push_back({"site" + std::to_string(i), server_.url("/s" + std::to_string(i) + "?q=*")});
        startOn(sites, behaviour);
    }

    // sites: (name, full URL template).
    void startOn(const std::vector<std::pair<std::string, std::string>>& sites, const std::string& behaviour = "")
    {
        // The text in behaviour lands inside the [Behavior] section, directly before the sites, so
        // its last line must end with a newline.
        settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nCallScript=0\n" + behaviour + sitesSection(sites)));
        open();
    }

    // As the program starts, on the settings file kept by the test.
    void open()
    {
        // The windows are built on the file object, so settings_ must be set before this runs. It
        // may be called again after shut() to model a second start on the same file.
        windows_.reset(new ProgramWindows(*settings_));
        form_ = &windows_->form();
        pref_ = &windows_->pref();
    }

    // As the program ends.
    void shut()
    {
        // The settings file is left alone here, so a test can still read it or open new windows on
        // it. The two pointers are cleared because they lead to forms obtained from the object
        // just destroyed.
        windows_.reset();
        form_ = nullptr;
        pref_ = nullptr;
    }

    void TearDown() override
    {
        // The windows were given a reference to the settings file, so they have to be gone before
        // it is deleted.
        shut();
        settings_.reset();
    }

    std::string entryText() const { return form_->WordEdit->get_entry_text(); }
    void setEntryText(const std::string& text) { form_->WordEdit->get_entry()->set_text(text); }

    std::vector<std::string> history() const
    {
        // Reads the drop-down's rows in model order, which the tests compare as newest first.
        std::vector<std::string> words;
        for (const auto& row : form_->WordEdit->get_model()->children()) {
            Glib::ustring word;
            row.get_value(form_->WordEdit->get_entry_text_column(), word);
            words.push_back(word);
        }
        return words;
    }

    // Waits until the view has finished loading an address that contains part.
    bool pageShown(const std::string& part)
    {
        WebKitWebView* view = form_->View->webView();
        // Both conditions are needed: the address can already be the new one while its page is
        // still loading, and it is null as long as the view has loaded nothing.
        return runUntil([&] {
            const char* uri = webkit_web_view_get_uri(view);
            return !webkit_web_view_is_loading(view) && uri && std::string(uri).find(part) != std::string::npos;
        });
    }

    // Waits for the requests to number count, and says what they are.
    std::vector<std::string> requestsOnceThereAre(std::size_t count)
    {
        // The outcome of the wait is ignored on purpose. If too few requests come, the short list
        // is returned and the caller's comparison fails showing what did arrive; requests beyond
        // count are returned as well, so comparing the full list also catches extras.
        runUntil([&] { return server_.requests().size() >= count; });
        return server_.requests();
    }

    // Declared before the windows, and so destroyed after them: the server outlives the view that
    // sends requests to it.
    TestServer server_;
    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TMainFormUI* form_ = nullptr;
    TPrefFormUI* pref_ = nullptr;
};

using Requests = std::vector<std::string>;

TEST_F(MainFormTest, StartsWithOneTabPerSiteTheFirstSelectedAndTheInitialText)
{
    start(3);
    ASSERT_EQ(form_->Pages->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form_->Pages->caption(i), "site" + std::to_string(i));
    // Tabs are counted from 0 but keys from 1, so the tab at index 1 shows Ctrl+2.
    EXPECT_EQ(form_->Pages->tabButton(1).get_tooltip_text(), server_.url("/s1?q=*") + "\nCtrl+2") << "the address and the key";
    EXPECT_EQ(form_->Pages->selectedIndex(), 0);
    // The text has two spaces between its last words, and both are kept: they appear as "%20%20"
    // in the requests the other tests expect.
    EXPECT_EQ(entryText(), "Type Word  Here");
    EXPECT_EQ(form_->get_title(), "Wordlark");
    EXPECT_EQ(form_->PrefButton->get_label(), "設定 ...");
    EXPECT_TRUE(form_->get_icon());
    EXPECT_TRUE(history().empty());
    EXPECT_FALSE(form_->View->Document()) << "nothing is shown before the first search";
}

TEST_F(MainFormTest, EnterSearchesTheWordBoxTextOnceAndTheRepeatSendsNothing)
{
    start(2);
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s0?q=Type%20Word%20%20Here"});
    EXPECT_EQ(history(), std::vector<std::string>{"Type Word  Here"});

    // This repeat is checked only further down: the log of exactly two requests, the second for
    // "next", leaves no room for it.
    pressKeys("Return"); // the same word on the same tab
    // Ctrl+Tab selects the text in the word box, so the typed letters replace it instead of being
    // added to it.
    pressKeys("ctrl+Tab");
    runCommand({"xdotool", "type", "next"});
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s0?q=Type%20Word%20%20Here", "/s0?q=next"}));
    EXPECT_EQ(history(), (std::vector<std::string>{"next", "Type Word  Here"}));

    setEntryText("");
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(3).back(), "/s0?q=") << "the empty word is searched too";
}

TEST_F(MainFormTest, AfterTheWebProcessIsKilledTheSameWordIsSearchedAgainAtOnce)
{
    start(1);
    setEntryText("cat");
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s0?q=cat"});
    // The page must have arrived before its process is killed, so that what follows is the loss of
    // a finished page and not a broken load.
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(form_->View->webView()); }));

    ASSERT_GE(signalWebProcesses(SIGKILL), 1);
    // The kill is noticed some time later. The title of the page put in place of the lost one
    // marks the moment from which the same word may be sent again.
    ASSERT_TRUE(runUntil([&] {
        const char* title = webkit_web_view_get_title(form_->View->webView());
        return title && title == std::string(pageLostTitle);
    }));
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s0?q=cat", "/s0?q=cat"})) << "the lost page's request counts as not sent";
    pressKeys("Return");
    // A request that should not come cannot be waited for, so the loop runs for half a second to
    // give a wrong one time to reach the server.
    runFor(500);
    EXPECT_EQ(server_.requests().size(), 2u) << "once shown again, the repeat is dropped as before";
}

TEST_F(MainFormTest, AResultThatWouldBeSavedIsRefusedAndTheStatusBarSaysSo)
{
    TestServer::Page attachment;
    attachment.body = "not for saving";
    attachment.contentType = "text/plain";
    // Plain text could be shown in the view; it is this header that asks for the body to be saved
    // as a file.
    attachment.headers["Content-Disposition"] = "attachment; filename=\"notes.txt\"";
    server_.serve("/s0", attachment);
    start(1);
    pressKeys("Return");
    // Takes the first child of the status bar's message area. With no child, or one that is not a
    // label, it gives an empty text, so it can be polled before any message is there.
    const auto statusText = [this] {
        const auto children = dynamic_cast<Gtk::Container*>(form_->RecordStatusBar->get_message_area())->get_children();
        const auto* label = children.empty() ? nullptr : dynamic_cast<Gtk::Label*>(children.front());
        return label ? std::string(label->get_text()) : std::string();
    };
    EXPECT_TRUE(runUntil([&] { return statusText() == downloadRefusedText; })) << statusText();
}

TEST_F(MainFormTest, AWordGoesInTheSitesCharacterSetAndOneItCannotHoldIsNotSent)
{
    // The encoding line follows the site section's text, so it belongs to that section and applies
    // to site 0.
    settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nCallScript=0\n"
        + sitesSection({{"古い辞書", server_.url("/s0?q=*")}}) + "Site0.Encoding=Shift_JIS\n"));
    open();
    setEntryText("ねこ");
    pressKeys("Return");
    // In Shift_JIS the two characters are the byte pairs 82 CB and 82 B1, each byte
    // percent-encoded; in UTF-8 they would take three bytes each.
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s0?q=%82%CB%82%B1"});
    // The note is the status line's until the next load starts: the first page's comes first.
    ASSERT_TRUE(runUntil([&] {
        const char* uri = webkit_web_view_get_uri(form_->View->webView());
        return !webkit_web_view_is_loading(form_->View->webView()) && uri && std::string(uri).find("%82%CB") != std::string::npos;
    }));

    // Shift_JIS has no é, so this word cannot be encoded for the site. The note in the status line
    // must name both the character set and the site.
    setEntryText("café");
    pressKeys("Return");
    const auto statusText = [this] {
        const auto children = dynamic_cast<Gtk::Container*>(form_->RecordStatusBar->get_message_area())->get_children();
        const auto* label = children.empty() ? nullptr : dynamic_cast<Gtk::Label*>(children.front());
        return label ? std::string(label->get_text()) : std::string();
    };
    EXPECT_TRUE(runUntil([&] { return statusText().find("Shift_JIS") != std::string::npos; })) << statusText();
    EXPECT_NE(std::string::npos, statusText().find("古い辞書"));
    // A word that can be sent follows, because its arrival gives a definite point to look at the
    // log: a request for the refused word would stand before it.
    setEntryText("inu");
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s0?q=%82%CB%82%B1", "/s0?q=inu"})) << "café was never sent";
}

TEST_F(MainFormTest, ClickingAnotherTabSearchesAtOnceAndTheSelectedTabNothing)
{
    start(3);
    // Once the start page has loaded: a look-up made while its load is still pending is lost to it (WebKit cancels
    // the newer load), which is not the case here.
    WebKitWebView* view = form_->View->webView();
    ASSERT_TRUE(runUntil([&] {
        const char* uri = webkit_web_view_get_uri(view);
        return uri && *uri && !webkit_web_view_is_loading(view);
    }));
    clickWidget(form_->Pages->tabButton(2));
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s2?q=Type%20Word%20%20Here"});
    EXPECT_EQ(form_->Pages->selectedIndex(), 2);

    // The first click hits the tab already selected, the second another one. Since the log then
    // holds just one new request, for "/s1", the first click sent nothing.
    clickWidget(form_->Pages->tabButton(2));
    clickWidget(form_->Pages->tabButton(1));
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s2?q=Type%20Word%20%20Here", "/s1?q=Type%20Word%20%20Here"}));
}

TEST_F(MainFormTest, SelectingATabFromCodeSearchesNothing)
{
    start(2);
    form_->Pages->setSelectedIndex(1);
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    // With two tabs, index 5 is out of range, and the selection stays where it was.
    form_->Pages->setSelectedIndex(5);
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    // Enter sends the first request of this test, to the tab chosen from code. Had either
    // selection searched, the log would hold more than this one entry.
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s1?q=Type%20Word%20%20Here"});
}

TEST_F(MainFormTest, CtrlWithADigitSelectsAndSearchesThatTab)
{
    start(2);
    pressKeys("ctrl+2");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s1?q=Type%20Word%20%20Here"});
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);

    // Without a third tab the key must neither move the selection nor type into the word box.
    pressKeys("ctrl+3"); // no third tab
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    EXPECT_EQ(entryText(), "Type Word  Here");
    pressKeys("ctrl+2"); // searches again, which the broker drops
    pressKeys("ctrl+shift+1"); // the key, not the character, counts
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s1?q=Type%20Word%20%20Here", "/s0?q=Type%20Word%20%20Here"}));
    EXPECT_EQ(form_->Pages->selectedIndex(), 0);
    // Several searches were made, but all of them for the same word, which the history holds once.
    EXPECT_EQ(history(), std::vector<std::string>{"Type Word  Here"});
}

TEST_F(MainFormTest, ALookUpThatReplacesASlowPageKeepsItsTabAndWordAndTheNextWordGoesThere)
{
    start(2);
    // The server keeps back its answers under "/s1" until release(), but still logs the requests,
    // so the test can tell that a search was sent while its page is pending.
    server_.hold("/s1");
    setEntryText("one");
    pressKeys("Return");
    ASSERT_TRUE(pageShown("/s0?q=one"));
    pressKeys("ctrl+2");
    ASSERT_EQ(requestsOnceThereAre(2).back(), "/s1?q=one");
    setEntryText("two");
    pressKeys("Return"); // before the slow site answers: its first navigation is replaced
    ASSERT_EQ(requestsOnceThereAre(3).back(), "/s1?q=two");
    server_.release();
    ASSERT_TRUE(pageShown("/s1?q=two"));
    // The replaced navigation must not take the selection or the word back to the page still
    // shown, which is site 0 with "one".
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    EXPECT_EQ(entryText(), "two");

    setEntryText("three");
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(4).back(), "/s1?q=three");
    ASSERT_TRUE(pageShown("/s1?q=three"));
    // One step back from "three" leads to "two" and not to "one": the look-up of "one" on this
    // site was replaced before its page came, so it left no entry in the view's history.
    form_->navigation.goBack(); // the slow page was the one shown for two
    ASSERT_TRUE(pageShown("/s1?q=two"));
    EXPECT_EQ(entryText(), "two");
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
}

TEST_F(MainFormTest, TheTitleNamesTheWordAndTheSiteOfThePageShown)
{
    start(2);
    server_.hold("/s1");
    setEntryText("one");
    pressKeys("Return");
    ASSERT_TRUE(pageShown("/s0?q=one"));
    EXPECT_EQ(form_->get_title(), "one – site0 – Wordlark");
    pressKeys("ctrl+2");
    ASSERT_EQ(requestsOnceThereAre(2).back(), "/s1?q=one");
    // The title follows the page in the view, not the selected tab: the search on site1 is already
    // sent, but site0's page is still the one shown.
    EXPECT_EQ(form_->get_title(), "one – site0 – Wordlark") << "the page has not come yet";
    server_.release();
    ASSERT_TRUE(pageShown("/s1?q=one"));
    EXPECT_EQ(form_->get_title(), "one – site1 – Wordlark");
    form_->navigation.goBack();
    ASSERT_TRUE(pageShown("/s0?q=one"));
    EXPECT_EQ(form_->get_title(), "one – site0 – Wordlark");
    // CR and LF become one space each, hence the two spaces in the expected title.
    EXPECT_EQ(WindowTitle::titleOf("two\r\nlines", "site"), "two  lines – site – Wordlark");
}

TEST_F(MainFormTest, CtrlWithADigitToASiteThatFailsSelectsThatTab)
{
    // The second site's address names a port that refuses connections, so its load fails without
    // any answer from a server.
    startOn({{"answers", server_.url("/s0?q=*")},
        {"refuses", "http://127.0.0.1:" + std::to_string(refusingPort()) + "/?q=*"}});
    setEntryText("one");
    pressKeys("Return");
    ASSERT_TRUE(pageShown("/s0?q=one"));
    bool failed = false;
    form_->failurePage.signalFailed().connect([&](const std::string&) { failed = true; });
    pressKeys("ctrl+2");
    // Waits for the failure to be reported and also for the view to come to rest, so that the
    // checks do not run in the middle of a load.
    ASSERT_TRUE(runUntil([&] { return failed && !webkit_web_view_is_loading(form_->View->webView()); }));
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    EXPECT_TRUE(form_->Pages->tabButton(1).get_active());
    EXPECT_FALSE(form_->Pages->tabButton(0).get_active());
    EXPECT_EQ(entryText(), "one");

    // Cleared so that the next wait ends on the second failure and not on the first one.
    failed = false;
    setEntryText("two");
    pressKeys("Return");
    ASSERT_TRUE(runUntil([&] { return failed && !webkit_web_view_is_loading(form_->View->webView()); }));
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
    EXPECT_EQ(entryText(), "two");
    EXPECT_EQ(server_.requests(), Requests{"/s0?q=one"}) << "the next word went to the failing site";
}

TEST_F(MainFormTest, CtrlWithALetterReachesTheTabsAfterTheNinth)
{
    // Codes are counted from the 1 key, 0x31, as index 0. A is 0x41, which is 16 further, so index
    // 16 and 17 sites are the fewest that give the key a tab.
    start(17);
    pressKeys("ctrl+a"); // code 0x41: the 17th tab
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s16?q=Type%20Word%20%20Here"});
    EXPECT_EQ(form_->Pages->selectedIndex(), 16);
}

TEST_F(MainFormTest, CtrlKeysThatSelectNoTabEditTheWordBox)
{
    start(3);
    auto clipboard = Gtk::Clipboard::get();
    clipboard->set_text("pasted");
    // The clipboard is served through the event loop, so the text has to be available before the
    // paste is tried.
    runUntil([&] { return clipboard->wait_is_text_available(); });

    // With the whole text selected the paste replaces it, so the box must then hold exactly
    // "pasted".
    form_->WordEdit->get_entry()->select_region(0, -1);
    pressKeys("ctrl+v");
    ASSERT_TRUE(runUntil([&] { return entryText() == "pasted"; })) << entryText();
    pressKeys("ctrl+2"); // the tab rule still comes first
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s1?q=pasted"});
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);

    // The two keys work together: the first selects the whole text, the second cuts it, which
    // leaves the box empty. The tab stays the one chosen by Ctrl+2.
    pressKeys("ctrl+a"); // code 0x41 would be the 17th tab; with three it selects the text
    pressKeys("ctrl+x");
    EXPECT_TRUE(runUntil([&] { return entryText().empty(); })) << entryText();
    EXPECT_EQ(clipboard->wait_for_text(), "pasted");
    EXPECT_EQ(form_->Pages->selectedIndex(), 1);
}

TEST_F(MainFormTest, TheInputMethodTakesItsKeysBeforeTheShortcutsAndTheSearch)
{
    start(2);
    setEntryText("");
    // GTK's own input method: Ctrl+Shift+U, the character's hexadecimal code, Enter confirms it.
    pressKeys("ctrl+shift+u");
    runCommand({"xdotool", "type", "3042"});
    pressKeys("Return");
    ASSERT_TRUE(runUntil([&] { return entryText() == "\u3042"; })) << entryText();
    // Gives a search wrongly started by the confirming Enter time to reach the server before the
    // log is checked.
    runFor(300);
    EXPECT_TRUE(server_.requests().empty()) << "the Enter that confirmed the character searched";
    EXPECT_TRUE(history().empty());

    // With nothing left to confirm, the same key now searches. The character U+3042 is E3 81 82 in
    // UTF-8, as the request shows.
    pressKeys("Return");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s0?q=%E3%81%82"});
    EXPECT_EQ(history(), std::vector<std::string>{"\u3042"});
}

TEST_F(MainFormTest, CtrlKeysStayShortcutsWhenTheInputMethodOnlyEchoesThem)
{
    start(2);
    // GTK's X input method: with no input method server it commits every key's character itself.
    form_->WordEdit->get_entry()->property_im_module() = "xim";
    setEntryText("one");
    pressKeys("ctrl+2");
    EXPECT_EQ(requestsOnceThereAre(1), Requests{"/s1?q=one"});
    pressKeys("ctrl+1"); // the method would type 1 (Ctrl+2 it maps to no character)
    EXPECT_EQ(requestsOnceThereAre(2), (Requests{"/s1?q=one", "/s0?q=one"}));
    EXPECT_EQ(form_->Pages->selectedIndex(), 0);
    // The zoom keys are checked here too, since they are Ctrl keys whose characters the input
    // method would otherwise commit to the word box.
    const auto zoom = [&] { return webkit_web_view_get_zoom_level(form_->View->webView()); };
    pressKeys("ctrl+plus");
    ASSERT_TRUE(runUntil([&] { return zoom() > 1.0; })) << zoom();
    pressKeys("ctrl+0");
    ASSERT_TRUE(runUntil([&] { return zoom() == 1.0; })) << zoom();
    EXPECT_EQ(entryText(), "one");

    // The cursor goes to the end so that the typed letter is appended, turning "one" into "ones".
    form_->WordEdit->get_entry()->set_position(-1);
    runCommand({"xdotool", "type", "s"}); // keys without Ctrl are still the method's to type
    ASSERT_TRUE(runUntil([&] { return entryText() == "ones"; })) << entryText();
}

TEST_F(MainFormTest, CtrlTabReentersTheWordBoxWithItsTextSelected)
{
    start(2);
    Gtk::Entry* entry = form_->WordEdit->get_entry();
    int focusIns = 0;
    // Returning false lets the event go on to the entry's own handling; the handler only counts.
    entry->signal_focus_in_event().connect([&](GdkEventFocus*) {
        ++focusIns;
        return false;
    });
    // Drops any selection first, so that the one found after the key can only come from the key.
    entry->select_region(0, 0);
    pressKeys("ctrl+Tab");
    EXPECT_EQ(focusIns, 1) << "the word box is entered again although it had the focus";
    EXPECT_TRUE(entry->has_focus());
    int start = 0;
    int end = 0;
    ASSERT_TRUE(entry->get_selection_bounds(start, end));
    EXPECT_EQ(start, 0);
    // The selection is measured in characters and size() in bytes; they agree because the text is
    // plain ASCII, 15 of each.
    EXPECT_EQ(end, static_cast<int>(entryText().size()));

    // The same key must also bring the focus back from another control, and neither use may
    // search.
    form_->PrefButton->grab_focus();
    pressKeys("ctrl+Tab");
    EXPECT_TRUE(entry->has_focus());
    runFor(200);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MainFormTest, HistoryHoldsEachWordOnceIgnoringCaseNewestFirst)
{
    start(1);
    // Each step gives the word searched and the history expected after it. In the fourth, "APPLE"
    // meets "banana", "Apple": the older spelling is removed and the new one goes to the front,
    // leaving "APPLE", "banana".
    const struct {
        const char* word;
        std::vector<std::string> history;
    } steps[] = {
        {"apple", {"apple"}},
        {"Apple", {"Apple"}},
        {"banana", {"banana", "Apple"}},
        {"APPLE", {"APPLE", "banana"}},
        {"cherry", {"cherry", "APPLE", "banana"}},
        {"banana", {"banana", "cherry", "APPLE"}},
    };
    for (const auto& step : steps) {
        setEntryText(step.word);
        const std::size_t sent = server_.requests().size();
        form_->search();
        requestsOnceThereAre(sent + 1); // a navigation started at once would cancel this one before it is sent
        EXPECT_EQ(history(), step.history) << step.word;
        EXPECT_EQ(entryText(), step.word);
        // The searched word is also the selected row of the list, which is the first one as the
        // newest word stands there.
        EXPECT_EQ(form_->WordEdit->get_active_row_number(), 0);
    }
    EXPECT_EQ(server_.requests().back(), "/s0?q=banana");
}

TEST_F(MainFormTest, PickingAHistoryEntryOnlyFillsTheWordBox)
{
    start(1);
    for (const char* word : {"one", "two"}) {
        setEntryText(word);
        const std::size_t sent = server_.requests().size();
        form_->search();
        requestsOnceThereAre(sent + 1);
    }
    // After the two searches row 0 is "two" and row 1 is "one", so this picks the older word.
    form_->WordEdit->set_active(1);
    EXPECT_EQ(entryText(), "one");
    runFor(300);
    // The two requests are those of the loop above; picking the entry added none.
    EXPECT_EQ(server_.requests().size(), 2u);
}

TEST_F(MainFormTest, LookUpTakesTheLettersOfAWordAndSearchesTheWordBoxEitherWay)
{
    start(1);
    const struct {
        std::string text;
        std::string wordBox; // empty: the box keeps its text
        std::string query;   // as the request carries the searched word
    } cases[] = {
        {"  hello world!  ", "hello world", "hello%20world"},
        {"e-mail", "", ""},
        {"12345", "", ""},
        {"「日本語」", "日本語", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
        {"１２３", "", ""}, // full-width digits
        {"one\r\ntwo", "one\r\ntwo", "one%20%20two"}, // in the URL, CR and LF are a space each
        {"\x83\x41", "A", "A"},                 // the second byte of a double-byte character is a letter
        {"", "", ""},
    };
    int row = 0;
    for (const auto& c : cases) {
        // A different text for each case keeps its request from being dropped as a repeat of the
        // one before, even where the look-up text is refused and the box's own text is searched.
        const std::string before = "before" + std::to_string(row++);
        setEntryText(before);
        const std::size_t sent = server_.requests().size();
        form_->lookUp(c.text);
        // A refused text does not stop the search. For "e-mail", the second case, the box keeps
        // "before1", and that is what goes into the history and the request.
        const std::string expected = c.wordBox.empty() ? before : c.wordBox;
        EXPECT_EQ(entryText(), expected) << c.text;
        EXPECT_EQ(history().front(), expected) << c.text;
        EXPECT_EQ(requestsOnceThereAre(sent + 1).back(), "/s0?q=" + (c.query.empty() ? before : c.query)) << c.text;
    }
}

TEST_F(MainFormTest, AcceptWordTakesOnlyLookUpWordsAndSearchesNothing)
{
    start(1);
    // accept() says by its result whether the word was taken. A refused one leaves the box as it
    // was; an accepted one fills it without adding to the history.
    EXPECT_FALSE(form_->wordBox.accept(""));
    EXPECT_FALSE(form_->wordBox.accept("e-mail"));
    EXPECT_EQ(entryText(), "Type Word  Here");
    EXPECT_TRUE(form_->wordBox.accept("look up"));
    EXPECT_EQ(entryText(), "look up");
    EXPECT_TRUE(history().empty());
    runFor(300);
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(MainFormTest, WithoutSitesThereAreNoTabsAndSearchesGoNowhere)
{
    start(0);
    EXPECT_EQ(form_->Pages->count(), 0);
    EXPECT_EQ(form_->Pages->selectedIndex(), -1);
    pressKeys("Return");
    pressKeys("ctrl+1");
    form_->lookUp("word");
    // The words are recorded although there is no site to send them to: first the initial text by
    // Enter, then the one looked up.
    EXPECT_EQ(history(), (std::vector<std::string>{"word", "Type Word  Here"}));
    runFor(500);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(form_->View->Document());
}

TEST_F(MainFormTest, TheSizeStoredOnClosingIsTheSizeAtTheNextStart)
{
    start(1, "WindowWidth=800\nWindowHeight=600\n");
    int width = 0;
    int height = 0;
    form_->get_size(width, height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    form_->resize(700, 500);
    // The window system applies a new size later, so the test polls until the window reports it;
    // closing earlier could store the old size.
    ASSERT_TRUE(runUntil([&] {
        form_->get_size(width, height);
        return width == 700 && height == 500;
    }));
    form_->close();
    ASSERT_TRUE(runUntil([&] { return !form_->get_visible(); })) << "closing ends the loop that runs the window";
    const std::string stored = settings_->text();
    const std::size_t widthAt = stored.find("WindowWidth=700");
    const std::size_t heightAt = stored.find("WindowHeight=500");
    ASSERT_NE(widthAt, std::string::npos) << stored;
    ASSERT_NE(heightAt, std::string::npos) << stored;

    // shut() leaves the settings file in place, so the second start reads the size that closing
    // has just written.
    shut();
    open();
    form_->get_size(width, height);
    EXPECT_EQ(width, 700);
    EXPECT_EQ(height, 500);
}

TEST_F(MainFormTest, TheWindowIsNeverNarrowerThan400)
{
    start(1, "WindowWidth=300\nWindowHeight=350\n");
    // A widget that has not been laid out yet has a width of 1, so anything larger means the
    // window has its real size.
    ASSERT_TRUE(runUntil([&] { return form_->get_child()->get_allocated_width() > 1; }));
    int width = 0;
    int height = 0;
    form_->get_size(width, height);
    // The stored width of 300 is raised to 400, while the height of 350 is taken as it is.
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 350);
    // What is shown is what is stored, with or without a frame drawn by the program itself (Wayland).
    EXPECT_EQ(form_->get_child()->get_allocated_width(), 400);
    form_->close();
    ASSERT_TRUE(runUntil([&] { return !form_->get_visible(); }));
    // The newline in the searched text keeps a longer number such as 4001 from matching.
    EXPECT_NE(settings_->text().find("WindowWidth=400\n"), std::string::npos) << settings_->text();
}

// The user must be able to quit even when the settings file cannot be written.
TEST_F(MainFormTest, AFailedSizeWriteShowsTheErrorOnceAndTheWindowClosesAllTheSame)
{
    settings_.reset(new SettingsFile(""));
    settings_->makeUnwritable();
    open();
    // Must exist before the window is closed, because the error box comes up during closing; it
    // records the text and the owner of each box.
    MessageBoxAnswerer answerer;
    form_->close();
    ASSERT_TRUE(runUntil([&] { return !form_->get_visible(); }));
    ASSERT_EQ(1u, answerer.boxes().size());
    EXPECT_NE(answerer.boxes().front().text.find("書き込めません"), std::string::npos) << answerer.boxes().front().text;
    EXPECT_EQ(answerer.boxes().front().owner, form_->gobj()) << "the box stands over the window";
}

TEST_F(MainFormTest, TheSettingsButtonShowsTheDialogModallyOverTheWindow)
{
    start(1);
    bool sawDialog = false;
    bool modal = false;
    Gtk::Window* owner = nullptr;
    // Answers the dialog from inside its modal loop.
    auto answer = Glib::signal_timeout().connect([&] {
        // Returning true keeps the timer, so it looks again every 100 ms until the dialog is up;
        // returning false after the answer ends it.
        if (!PrefFormUI->get_visible())
            return true;
        sawDialog = true;
        modal = PrefFormUI->get_modal();
        owner = PrefFormUI->get_transient_for();
        PrefFormUI->CancelButton->clicked();
        return false;
    }, 100);
    clickWidget(*form_->PrefButton);
    // The click returns only once the dialog has closed.
    EXPECT_TRUE(runUntil([&] { return sawDialog; }));
    // If the dialog did not appear, the timer would still be running with references to this
    // function's local variables, so it is removed before they go out of scope.
    answer.disconnect();
    EXPECT_TRUE(modal);
    EXPECT_EQ(owner, form_);
    EXPECT_FALSE(PrefFormUI->get_visible());
}

} // namespace
