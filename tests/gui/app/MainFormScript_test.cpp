/*
 * Runs a site's script on real pages in the web view and checks how often it runs, what it leaves
 * in the page and how it ends when it fails, loops or is interrupted. start() writes the script
 * and builds the windows on one site that names it; lookUp() then searches a word, which becomes
 * the path on the local server, and waits for the page to complete. Look-ups and closes that must
 * fall into a run are put on GLib timers, since lookUp() does not return until the page is done.
 * answerer_ records the message boxes, which tells a reported failure from a silent stop.
 */
#include "app/MainForm.h"
#include "browser/LostPage.h"

#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "platform/webview/PageLoss.h"
#include "platform/core/ExePath.h"
#include "platform/script/RunLimit.h"
#include "platform/script/ScriptEngine.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The program's windows on one site whose script counts its runs in the page's body.
class MainFormScript : public testing::Test {
protected:
    // The default script counts in the page itself: the first run finds no value, takes 0 and
    // stores "1"; a second run on the same page would store "2".
    void start(bool callScript,
        const std::string& script = "body.dataset.runs = String(Number(body.dataset.runs || 0) + 1);\r\n"
                                    "title = 'script ran';\r\n")
    {
        // The settings give the script by file name alone, so it is written into the executable's
        // folder.
        scriptPath_ = exeDirectory() + "/main-form-script-test.js";
        // The temporary stream is closed, and so flushed, at the end of this statement, before the
        // windows are built. Binary mode keeps the script's bytes and line ends as given.
        std::ofstream(scriptPath_, std::ios::binary | std::ios::trunc) << script;
        windows_.reset(new ProgramWindows(std::string("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\nCallScript=")
            + (callScript ? "1" : "0") + "\n[Sites]\nNumSites=1\nSite0.Name=site\nSite0.URL=" + server_.url("/*")
            + "\nSite0.ScriptName=main-form-script-test.js\n"));
        form_ = &windows_->form();
    }

    // Searches the word and waits until its page, frames and all, has completed.
    void lookUp(const std::string& word, int timeoutMs = 20000)
    {
        // Read before the search, so that an earlier page does not end the wait. The word "plain"
        // requests /plain, so each test serves its page under the word it looks up.
        const int before = windows_->pagesShown();
        form_->WordEdit->get_entry()->set_text(word);
        form_->search();
        ASSERT_TRUE(runUntil([&] { return windows_->pagesShown() > before; }, timeoutMs));
        runFor(300); // a late run would show here
    }

    std::string read(const std::string& expression) { return evaluateInPage(form_->View->webView(), expression); }

    void TearDown() override
    {
        // The windows that may use the script go before its file does.
        windows_.reset();
        std::filesystem::remove(scriptPath_);
    }

    TestServer server_;
    MessageBoxAnswerer answerer_;
    std::string scriptPath_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TMainFormUI* form_ = nullptr;
};

TEST_F(MainFormScript, RunsTheSitesScriptOnceForAPageWithFrames)
{
    server_.serve("/framed", "<!doctype html><title>framed</title><body><iframe src='/one'></iframe>"
                             "<iframe src='/two'></iframe></body>");
    start(true);

    lookUp("framed");

    EXPECT_EQ(read("document.body.dataset.runs"), "1");
    EXPECT_EQ(read("document.title"), "script ran");
    // Both frames come from the same server, so the outer page may look into them. A counter never
    // set reads as "undefined": the script ran in the outer document alone.
    EXPECT_EQ(read("document.querySelector('iframe').contentDocument.body.dataset.runs"), "undefined");
    EXPECT_TRUE(answerer_.boxes().empty());
}

TEST_F(MainFormScript, CharactersOutsideTheBasicPlaneReachThePageIntact)
{
    server_.serve("/plain", "<!doctype html><title>plain</title><body></body>");
    // Two characters of four UTF-8 bytes each. JavaScript counts UTF-16 units, two for each of
    // them, so textContent.length is 4.
    start(true, "body.textContent = '\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7';\r\ntitle = '\xF0\xA0\xAE\xB7' + body.textContent.length;\r\n");

    lookUp("plain");

    EXPECT_EQ(read("document.body.textContent"), "\xF0\x9F\x98\x80\xF0\xA0\xAE\xB7");
    // The literal is split because a hex escape takes in every hex digit that follows, and the 4
    // would become part of it.
    EXPECT_EQ(read("document.title"), "\xF0\xA0\xAE\xB7" "4");
    EXPECT_TRUE(answerer_.boxes().empty());
}

TEST_F(MainFormScript, RunsNothingWhenScriptsAreOff)
{
    server_.serve("/plain", "<!doctype html><title>plain</title><body></body>");
    start(false);

    lookUp("plain");

    // The default script leaves two traces, the title and the counter; neither may be there.
    EXPECT_EQ(read("document.title"), "plain");
    EXPECT_EQ(read("document.body.dataset.runs"), "undefined");
}

// Searches the word from within the run that the page's completion starts, after delayMs; tells madeAt when.
void searchDuringTheRun(TMainFormUI& form, const std::string& word, int delayMs, gint64* madeAt = nullptr)
{
    // Lives on the heap because the timer fires after this function has returned. The word is
    // copied, but form and madeAt are only pointed to and must outlive the timer.
    struct Later {
        TMainFormUI* form;
        std::string word;
        gint64* madeAt;
    };
    g_timeout_add(delayMs, [](gpointer data) -> gboolean {
        // Takes ownership at once, so the data is freed however the callback ends. The callback
        // must run only once, which G_SOURCE_REMOVE ensures.
        const std::unique_ptr<Later> later(static_cast<Later*>(data));
        // Noted before the search, so a limit measured from here cannot come out too short.
        if (later->madeAt)
            *later->madeAt = g_get_monotonic_time();
        later->form->WordEdit->get_entry()->set_text(later->word);
        later->form->search();
        return G_SOURCE_REMOVE;
    }, new Later{&form, word, madeAt});
}

TEST_F(MainFormScript, ALookUpDuringAnEndlessScriptIsCarriedOutWhenTheLimitStopsIt)
{
    server_.serve("/endless", "<!doctype html><title>endless</title>");
    // The same script also runs on /next, and the test of the path lets it finish there; an
    // unconditional loop would hang the second page as well.
    start(true, "if (location.pathname === '/endless') for (;;) {}\n");
    // Set up before lookUp(), which returns only when the endless run has been stopped.
    searchDuringTheRun(*form_, "next", 1000);
    lookUp("endless");
    ASSERT_EQ(answerer_.boxes().size(), 1u);
    EXPECT_EQ(answerer_.boxes()[0].title, "SCRIPT ERROR");
    EXPECT_EQ(answerer_.boxes()[0].text, pageLossDetail(PageLoss::scriptTimeLimit));
    ASSERT_TRUE(runUntil([&] { return !server_.requests().empty() && server_.requests().back() == "/next"; }));

    // The lost page's word counts as not sent.
    server_.clearRequests();
    form_->WordEdit->get_entry()->set_text("endless");
    form_->search();
    EXPECT_TRUE(runUntil([&] { return !server_.requests().empty(); }, 20000));
}

// Keeps the program from hearing that a page whose address holds part has loaded until ready() (once), then calls
// then(). An emission hook runs before every handler of the signal: the page's own doings after its load come
// first, as they may on a loaded machine.
class CompletionHold {
public:
    // Create it after start(): the signal can be looked up only once the web view's class exists.
    // signal_ is declared before hook_ because members are initialized in that order and the hook
    // needs its value.
    CompletionHold(std::string part, std::function<bool()> ready, std::function<void()> then)
        : part_(std::move(part)), ready_(std::move(ready)), then_(std::move(then)),
          signal_(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW)),
          hook_(g_signal_add_emission_hook(signal_, 0, onLoadChanged, this, nullptr))
    {
    }
    // The hook sees the signal of every web view in the process and holds a bare pointer to this
    // object, so it must not outlive it.
    ~CompletionHold() { g_signal_remove_emission_hook(signal_, hook_); }
    // A copy would remove the same hook a second time, while the hook still pointed at the
    // original.
    CompletionHold(const CompletionHold&) = delete;
    CompletionHold& operator=(const CompletionHold&) = delete;

private:
    static gboolean onLoadChanged(GSignalInvocationHint*, guint, const GValue* values, gpointer data)
    {
        auto* self = static_cast<CompletionHold*>(data);
        // An emission hook receives the emitting object as value 0 and the signal's first
        // argument, here the load event, as value 1.
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(g_value_get_object(&values[0])));
        // Returning TRUE keeps the hook installed. FALSE would remove it here, and the destructor
        // would then remove it again.
        if (self->held_ || g_value_get_enum(&values[1]) != WEBKIT_LOAD_FINISHED || !uri
            || !std::string(uri).ends_with(self->part_))
            return TRUE;
        // Set before the wait: runUntil() dispatches events, so the signal may be emitted again
        // and enter this function while the first call is still in it.
        self->held_ = true;
        // Should this time out, the test is marked as failed but then_() still runs, so the rest
        // can come to an end.
        EXPECT_TRUE(runUntil(self->ready_, 20000));
        self->then_();
        return TRUE;
    }

    std::string part_;
    std::function<bool()> ready_;
    std::function<void()> then_;
    guint signal_;
    gulong hook_;
    bool held_ = false;
};

TEST_F(MainFormScript, APageThatKeepsTheScriptFromStartingIsStoppedOnlyWhenALookUpWaits)
{
    // The timeout of 0 starts the loop after the load handler has returned. The beacon goes out
    // first, as the page can do nothing more once it loops, and it tells the test that the hang is
    // about to begin.
    server_.serve("/stuck", "<!doctype html><title>stuck</title><body><script>addEventListener('load', () => "
                            "setTimeout(() => { navigator.sendBeacon('/looping'); for (;;) {} }, 0));</script></body>");
    // A run of the site's script would show as a request for /ran.
    start(true, "if (location.pathname === '/stuck') navigator.sendBeacon('/ran');\n");
    const auto requested = [&](const std::string& path) {
        // Kept in a variable so that begin() and end() belong to the same list.
        const auto requests = server_.requests();
        return std::find(requests.begin(), requests.end(), path) != requests.end();
    };
    // The page hangs before its script can start, and 3 s later a look-up waits.
    gint64 lookUpAt = 0;
    // The order matters: the load finishes, the page reports its loop, the timer for the look-up
    // is set, and only then does the program hear of the load.
    CompletionHold hold("/stuck", [&] { return requested("/looping"); }, [&] { searchDuringTheRun(*form_, "next", 3000, &lookUpAt); });
    lookUp("stuck", 60000);
    const gint64 stoppedAt = g_get_monotonic_time();
    // Checked first, since the difference below means nothing while lookUpAt is still 0.
    ASSERT_NE(lookUpAt, 0) << "stopped before a look-up waited";
    // The limit counts from the look-up, not from the load, so the page hangs for about 3 s longer
    // than the limit in all.
    EXPECT_GE(stoppedAt - lookUpAt, gint64(scriptRunLimitSeconds) * G_USEC_PER_SEC) << "given the limit once the look-up waits";
    EXPECT_FALSE(requested("/ran")) << "the site script never ran";
    EXPECT_TRUE(answerer_.boxes().empty());
    EXPECT_TRUE(runUntil([&] { return !server_.requests().empty() && server_.requests().back() == "/next"; }));
}

TEST_F(MainFormScript, ClosingTheWindowDuringARunStopsItWithoutABox)
{
    server_.serve("/endless", "<!doctype html><title>endless</title>");
    start(true, "for (;;) {}\n");
    g_timeout_add(1000, [](gpointer window) -> gboolean {
        static_cast<Gtk::Window*>(window)->close();
        return G_SOURCE_REMOVE;
    }, form_);
    const gint64 before = g_get_monotonic_time();
    lookUp("endless");
    // The time includes loading the page and the timer's first second.
    EXPECT_LT(g_get_monotonic_time() - before, 5 * G_USEC_PER_SEC);
    EXPECT_FALSE(form_->get_visible());
    // Leaves time for a late box to appear before the list is checked.
    runFor(500);
    EXPECT_TRUE(answerer_.boxes().empty());
}

// The visible message boxes titled so.
std::vector<GtkWidget*> shownBoxes(const char* title)
{
    // Borrowed pointers, valid only until a box is destroyed, so callers fetch them anew for each
    // check. g_strcmp0() accepts the null title of an untitled dialog.
    std::vector<GtkWidget*> boxes;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))
            && g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0)
            boxes.push_back(GTK_WIDGET(item->data));
    g_list_free(toplevels);
    return boxes;
}

TEST_F(MainFormScript, AFailingScriptOnAPageThatReloadsItselfShowsOneBoxAndRunsNoMoreUntilItIsClosed)
{
    // Each run tells /ran before it fails, by a beacon, which the page's next load does not cancel; the page
    // loads itself again five times a second.
    server_.serve("/reloading", "<!doctype html><meta http-equiv=refresh content='0.2'><title>reloading</title>");
    // missing() is defined nowhere, so the call throws, after the beacon has been sent.
    start(true, "navigator.sendBeacon('/ran');\nmissing();\n");
    // The box has to stay open across many reloads, so the test answers it itself further down.
    answerer_.hold(true);
    const auto count = [&](const std::string& path) {
        const auto requests = server_.requests();
        return std::count(requests.begin(), requests.end(), path);
    };
    lookUp("reloading");
    // Ten loads at 0.2 s take about two seconds. Every one of them could have started the script,
    // yet /ran must have been counted once.
    ASSERT_TRUE(runUntil([&] { return count("/reloading") >= 10; }, 20000));
    EXPECT_EQ(shownBoxes("SCRIPT ERROR").size(), 1u);
    EXPECT_EQ(count("/ran"), 1);

    // Closed, the box lets the next page's run show its error again.
    gtk_dialog_response(GTK_DIALOG(shownBoxes("SCRIPT ERROR").front()), GTK_RESPONSE_OK);
    // Both are awaited together, because the second run's beacon may arrive before its box is on
    // the screen.
    ASSERT_TRUE(runUntil([&] { return count("/ran") == 2 && shownBoxes("SCRIPT ERROR").size() == 1; }));

    // Closing the window ends the program: no box stays behind.
    form_->close();
    // The box is still held open here, so it can vanish only through the closing of the window.
    ASSERT_TRUE(runUntil([&] { return !form_->get_visible(); }));
    EXPECT_TRUE(shownBoxes("SCRIPT ERROR").empty());
}

} // namespace
