/*
 * Checks when the start page appears, what its buttons open, and that a looked-up word takes
 * precedence over it. Tests of the page itself go through open(), which replaces the real openers
 * with ones that record into opened_. Tests of the order of loads build the settings and windows
 * by hand with the main window hidden, so that a word can be looked up or signal handlers
 * connected before showActive() brings the window up. They then judge by the view's history or by
 * the loads it began, since the page shown at the end would not reveal an earlier one.
 */
#include "browser/StartPage.h"

#include "browser/MessagePage.h"
#include "settings/Preferences.h"
#include "support/ClipboardOwner.h"
#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include <webkit2/webkit2.h>

namespace {
class StartPageTest : public PageFixture {
protected:
    void open(const std::string& behaviour = "")
    {
        start({{"英和", "/ej?q=*"}, {"和英", "/je?q=*"}}, behaviour);
        form_->startPage.setOpeners([this](const std::string& path) { opened_.push_back("file " + path); },
            [this](const std::string& path) { opened_.push_back("folder " + path); });
    }

    bool startPageShown() { return waitForPage(ownPageUri("start")); }
    std::string text(const std::string& id) { return evaluateInPage(view(), "document.getElementById('" + id + "').innerText"); }

    std::vector<std::string> opened_;
};

TEST_F(StartPageTest, TellsHowToLookUpTheSitesAndWhereTheSettingsAreUntilTheFirstLookUp)
{
    open();
    ASSERT_TRUE(startPageShown());
    EXPECT_NE(text("ways").find("Enter"), std::string::npos) << text("ways");
    EXPECT_NE(text("ways").find("ドラッグ"), std::string::npos) << text("ways");
    EXPECT_NE(text("ways").find("「クリップボードをよむ」を入れると"), std::string::npos) << "reading the clipboard is off";
    // Joining the items into one string checks their number, order and text in a single
    // comparison.
    EXPECT_EQ(evaluateInPage(view(), "[...document.querySelectorAll('#sites li')].map(e => e.textContent).join('|')"),
        "英和 Ctrl+1|和英 Ctrl+2");
    EXPECT_EQ(text("settings-path"), SettingsFile::path());
    EXPECT_EQ(form_->get_title(), "Wordlark");

    // The click goes to a point on the screen, so the button has to be scrolled into view first.
    // The trailing 0 gives the script a plain value as its result.
    evaluateInPage(view(), "document.getElementById('open-settings').scrollIntoView(); 0");
    clickAt(elementPoint("open-settings"));
    ASSERT_TRUE(runUntil([&] { return opened_.size() == 1; }));
    clickAt(elementPoint("open-folder"));
    ASSERT_TRUE(runUntil([&] { return opened_.size() == 2; }));
    // Both openers receive the path of the settings file itself; the folder opener is not handed
    // the parent directory.
    EXPECT_EQ(opened_, (std::vector<std::string>{"file " + SettingsFile::path(), "folder " + SettingsFile::path()}));
    EXPECT_EQ(pageUri(), ownPageUri("start")) << "the buttons lead nowhere";

    lookUpAndWait("apple");
    EXPECT_NE(pageUri().find("/ej?q=apple"), std::string::npos);
}

TEST_F(StartPageTest, AWordLookedUpAtTheStartComesFirstAndTheStartPageNever)
{
    settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nCallScript=0\n" + sitesSection({{"英和", server_.url("/ej?q=*")}})));
    windows_.reset(new ProgramWindows(*settings_, {.showMain = false}));
    form_ = &windows_->form();
    form_->WordEdit->get_entry()->set_text("apple"); // as a word handed over on the command line
    form_->search();
    showActive(*form_);
    ASSERT_TRUE(waitForPage("/ej?q=apple"));
    // A start page loaded earlier would have left a history entry to go back to.
    EXPECT_FALSE(webkit_web_view_can_go_back(view())) << "the start page came before the word";
}

TEST_F(StartPageTest, AClipboardWordLookedUpOnTheFirstActivationComesFirstAndWithoutOneTheStartPageShows)
{
    for (const std::string word : {"apple", ""}) {
        SCOPED_TRACE("clipboard: '" + word + "'");
        ClipboardOwner owner(word);
        settings_.reset(new SettingsFile(
            "[Behavior]\nReadClipboard=1\nSearchOnFocus=1\nCallScript=0\n" + sitesSection({{"英和", server_.url("/ej?q=*")}})));
        windows_.reset(new ProgramWindows(*settings_, {.showMain = false}));
        form_ = &windows_->form();
        std::vector<std::string> started; // every load the view began, even one given up before it showed
        const gulong handler = g_signal_connect(view(), "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, gpointer to) {
            if (e == WEBKIT_LOAD_STARTED)
                static_cast<std::vector<std::string>*>(to)->push_back(webkit_web_view_get_uri(v));
        }), &started);
        showActive(*form_);
        if (word.empty()) {
            EXPECT_TRUE(startPageShown());
        } else {
            ASSERT_TRUE(waitForPage("/ej?q=apple"));
            ASSERT_FALSE(started.empty());
            EXPECT_EQ(started.front().find(ownPageUri("start")), std::string::npos) << "the start page came before the word";
        }
        // The handler holds a pointer to started, which dies at the end of this turn of the loop,
        // so it is disconnected while the view still exists.
        g_signal_handler_disconnect(view(), handler);
        // The windows were built on *settings_, so they go before the next turn replaces it; form_
        // pointed into them.
        windows_.reset();
        form_ = nullptr;
    }
}

// A word looked up while the start page is still on its way replaces it; the start page, asked for again in the
// while (the window's first activation asks for it), does not come back over the word.
TEST_F(StartPageTest, AWordLookedUpWhileTheStartPageIsOnItsWayIsNeverReplacedByIt)
{
    // Shared by the signal handlers and the hook below, which get its address. The form is filled
    // in once the windows exist and before anything is connected.
    struct Race {
        TMainFormUI* form;
        bool lookedUp = false;
        bool askedAgain = false;
        std::vector<std::string> started; // every load begun after the word's, even one given up
    } race{nullptr};
    settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nCallScript=0\n" + sitesSection({{"英和", server_.url("/ej?q=*")}})));
    windows_.reset(new ProgramWindows(*settings_, {.showMain = false}));
    form_ = race.form = &windows_->form();
    g_signal_connect(view(), "notify::uri", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, Race* r) {
        if (!r->lookedUp && g_strcmp0(webkit_web_view_get_uri(v), ownPageUri("start").c_str()) == 0) {
            // Raised before lookUp(), so that loads begun inside that call are already counted and
            // a repeated signal cannot look the word up twice.
            r->lookedUp = true;
            r->form->lookUp("apple");
        }
    }), &race);
    g_signal_connect(view(), "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, Race* r) {
        if (e == WEBKIT_LOAD_STARTED && r->lookedUp)
            r->started.push_back(webkit_web_view_get_uri(v) ? webkit_web_view_get_uri(v) : "");
    }), &race);
    // While WebKit asks about the word's page, before anything decides, the start page is asked for again and the
    // request is given its turn.
    const guint policySignal = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    // An emission hook sees this signal from every web view, ahead of the handlers connected to
    // it. Returning TRUE keeps it installed, so the flags in Race limit its work to one time.
    const gulong hook = g_signal_add_emission_hook(policySignal, 0, [](GSignalInvocationHint*, guint, const GValue* values, gpointer data) {
        auto* r = static_cast<Race*>(data);
        if (!r->lookedUp || r->askedAgain || g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
            return gboolean(TRUE);
        // Set before the loop below runs, because the nested iterations may emit the signal again
        // and re-enter this hook.
        r->askedAgain = true;
        r->form->startPage.showSoon([] { return StartPageContent{}; });
        bool turnCame = false;
        // A low-priority idle runs only when nothing more urgent is ready, so work queued by
        // showSoon() at a higher priority goes first. The comma expression sets the flag and then
        // returns FALSE, which removes the source.
        g_idle_add_full(G_PRIORITY_LOW, [](gpointer came) { return *static_cast<bool*>(came) = true, gboolean(FALSE); },
            &turnCame, nullptr);
        while (!turnCame)
            g_main_context_iteration(nullptr, TRUE);
        return gboolean(TRUE);
    }, &race, nullptr);
    showActive(*form_);
    // The result is kept and asserted later, so that the hook, which points to the local race, is
    // removed before a failed assertion can leave the test.
    const bool shown = waitForPage("/ej?q=apple");
    g_signal_remove_emission_hook(policySignal, hook);
    // Without the second request the race never took place and the checks below would prove
    // nothing.
    ASSERT_TRUE(race.askedAgain);
    EXPECT_TRUE(shown) << pageUri();
    lookUpAndWait("banana"); // what the start page still does comes before this page
    for (const std::string& uri : race.started)
        EXPECT_EQ(uri.find(ownPageUri("start")), std::string::npos) << "the start page loaded over the word";
}

TEST_F(StartPageTest, AWebPageCannotPressTheStartPagesButtons)
{
    // The first link carries the start page's own address with open-settings, so following it from
    // a site's page imitates a press of that button.
    server_.serve("/ej", "<!doctype html><body style=\"font-size:30px\"><a id=press href=\"" + ownPageUri("start", "open-settings")
        + "\">press</a><br><a id=next href=\"/next\">next</a></body>");
    open();
    ASSERT_TRUE(startPageShown());
    lookUpAndWait("apple");
    clickAt(elementPoint("press"));
    clickAt(elementPoint("next")); // clicks are handled in order: once this one has loaded, so has the first
    ASSERT_TRUE(waitForPage("/next"));
    EXPECT_TRUE(opened_.empty());
}
}
