/*
 * Drives a WebView in a real window against a local test server and checks what it reports:
 * completed documents, lost pages and the dialogs of pages. The fixture notes each completion with
 * the identity of its sender, which tells the top-level page from its frames. Tests navigate, run
 * the main loop until a condition holds, and then look at these notes, the server's requests or
 * the page itself. The notes pile up, so a test empties them before it waits for a further page.
 */
#include "platform/webview/WebView.h"

#include "platform/webview/DocHostUIHandler.h"

#include "platform/desktop/ErrorDisplay.h"
#include "browser/LostPage.h"
#include "browser/MessagePage.h"
#include "browser/WebContext.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"
#include "support/WebProcesses.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <signal.h>
#include <stdexcept>

namespace {

// The sender is kept as its IUnknown, since under COM's rules two interface pointers belong to the
// same object when their IUnknown pointers are equal.
struct Completion {
    ComPtr<IUnknown> identity;
    std::string url;
};

class WebViewTest : public testing::Test {
protected:
    // The view is built from the box and the context, and lostPage_ from the view, so the order in
    // which the members are declared matters. It also has them destroyed the other way round,
    // users first.
    WebViewTest() : view_(area_, context_.get(), &WebContext::isOwnPage), lostPage_(view_)
    {
        window_.add(area_);
        window_.set_default_size(400, 300);
        window_.show_all();
        view_.signalDocumentComplete().connect([this](IDispatch* pDisp, const std::string& url) {
            completions_.push_back({identityOf(pDisp), url});
        });
    }

    // True once the view itself, and not just a frame in it, has completed a document. It stays
    // true until completions_ is emptied, so without a clear() a second wait would end at once.
    bool topLevelCompleted()
    {
        const ComPtr<IUnknown> top = identityOf(view_.defaultInterface());
        for (const Completion& completion : completions_)
            if (completion.identity == top)
                return true;
        return false;
    }

    // Turns each byte into one 16-bit unit, which is right for ASCII only.
    URLString wide(const std::string& ascii) const { return URLString(ascii.begin(), ascii.end()); }

    // The address alone is not enough: the page can be read reliably only when its load has ended
    // as well.
    bool showsMessagePage()
    {
        return isMessagePageUri(webkit_web_view_get_uri(view_.webView())) && !webkit_web_view_is_loading(view_.webView());
    }
    // Results come back as text, so a boolean is compared with "true" and a missing element,
    // passed through String(), with "null".
    std::string read(const std::string& expression) { return evaluateInPage(view_.webView(), expression); }

    TestServer server_;
    Gtk::Window window_;
    Gtk::Box area_;
    WebContext context_;
    WebView view_;
    LostPage lostPage_; // as the program has it: the loss shown, a navigation that waited goes ahead
    std::vector<Completion> completions_;
};

TEST_F(WebViewTest, StartingUpCompletesNoDocument)
{
    // The page's process is started while the window is built; that must not count as a loaded page.
    runFor(1500);
    EXPECT_TRUE(completions_.empty());
    EXPECT_FALSE(view_.Document());
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(WebViewTest, ReportsEveryFrameThenTheTopLevelPageWithItsOwnIdentity)
{
    server_.serve("/frames", "<!doctype html><body><iframe src='/one'></iframe><iframe src='/two'></iframe></body>");
    EXPECT_FALSE(view_.Document());

    view_.Navigate(wide(server_.url("/frames")));
    ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }));
    runFor(300); // late frame reports would show up here

    const ComPtr<IUnknown> top = identityOf(view_.defaultInterface());
    ASSERT_TRUE(top);
    // Two frames and the page that holds them.
    ASSERT_EQ(completions_.size(), 3u);
    EXPECT_EQ(completions_.back().identity, top) << "the top-level page completes after its frames";
    EXPECT_EQ(completions_.back().url, server_.url("/frames"));
    std::vector<std::string> frameUrls;
    // Leaves out the last entry, the top-level page checked above.
    for (std::size_t i = 0; i + 1 < completions_.size(); ++i) {
        ASSERT_TRUE(completions_[i].identity);
        EXPECT_NE(completions_[i].identity, top);
        frameUrls.push_back(completions_[i].url);
    }
    // Either frame may finish first, so the addresses are sorted before they are compared.
    std::sort(frameUrls.begin(), frameUrls.end());
    EXPECT_EQ(frameUrls, (std::vector<std::string>{server_.url("/one"), server_.url("/two")}));

    const ComPtr<IDispatch> document = view_.Document();
    ASSERT_TRUE(document);
    void* customDoc = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_ICustomDoc, &customDoc), S_OK);
    // QueryInterface counted a reference for the test, which has to give it back.
    static_cast<ICustomDoc*>(customDoc)->Release();
}

TEST_F(WebViewTest, AFailedLoadCompletesNoDocument)
{
    bool failed = false;
    g_signal_connect(view_.webView(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            // FALSE lets WebKit go on with its own handling of the failure.
            return FALSE;
        }),
        &failed);
    std::string refused;
    {
        // The server exists just long enough to yield an address; once the block ends, connections
        // to it are refused.
        TestServer gone;
        refused = gone.url("/refused"); // nothing listens there any more
    }
    view_.Navigate(wide(refused));
    ASSERT_TRUE(runUntil([&] { return failed && !webkit_web_view_is_loading(view_.webView()); }));
    runFor(300);
    EXPECT_FALSE(topLevelCompleted());

    // A failed load must leave the view able to load the next page.
    view_.Navigate(wide(server_.url("/after")));
    EXPECT_TRUE(runUntil([&] { return topLevelCompleted(); }));
}

TEST_F(WebViewTest, NavigatesToTheUrlEncodedAsUtf8)
{
    // 日本, a character outside the 16-bit range (a surrogate pair) and a lone surrogate.
    URLString url = wide(server_.url("/q?w="));
    url += u"\u65E5\u672C\U0001F600";
    // Added as a number because a string literal may not contain a lone surrogate.
    url += char16_t(0xD800);
    view_.Navigate(url);
    ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }));
    ASSERT_FALSE(server_.requests().empty());
    // U+65E5 becomes E6 97 A5 and U+672C becomes E6 9C AC. The pair D83D DE00 is joined to U+1F600
    // and gives the four bytes F0 9F 98 80. The lone D800 has no UTF-8 form and is replaced by
    // U+FFFD, which is EF BF BD.
    EXPECT_EQ(server_.requests().front(), "/q?w=%E6%97%A5%E6%9C%AC%F0%9F%98%80%EF%BF%BD");
}

TEST_F(WebViewTest, AnErrorInACompletionHandlerIsShownAndLoadingGoesOn)
{
    installErrorDisplay();
    MessageBoxAnswerer answerer;
    // Throws for one address only, so the page loaded afterwards can complete normally.
    view_.signalDocumentComplete().connect([](IDispatch*, const std::string& url) {
        if (url.find("/fails") != std::string::npos)
            throw std::runtime_error("handler failed");
    });
    view_.Navigate(wide(server_.url("/fails")));
    ASSERT_TRUE(runUntil([&] { return !answerer.boxes().empty(); }));
    EXPECT_EQ(answerer.boxes().front().text, "handler failed");

    // The failing page may have been noted as well, and its entry would end the next wait at once.
    completions_.clear();
    view_.Navigate(wide(server_.url("/next")));
    EXPECT_TRUE(runUntil([&] { return topLevelCompleted(); }));
}

TEST_F(WebViewTest, ALostPageIsReplacedByAMessagePageThatNamesTheCauseAndOffersTheAddressAgain)
{
    std::vector<PageLoss> losses;
    view_.signalPageLost().connect([&](PageLoss cause, const std::string&) { losses.push_back(cause); });
    // Pairs each way of losing a page with the cause that must be reported. The crash kills the
    // web processes from outside, while the other two have the view stop the page and tell it the
    // cause.
    const struct {
        const char* what;
        std::function<void()> lose;
        PageLoss cause;
    } cases[] = {
        {"a crash", [] { ASSERT_GE(signalWebProcesses(SIGKILL), 1); }, PageLoss::crashed},
        {"the script time limit", [this] { view_.stopPage(PageLoss::scriptTimeLimit); }, PageLoss::scriptTimeLimit},
        {"a page that did not answer", [this] { view_.stopPage(PageLoss::notAnswering); }, PageLoss::notAnswering},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        losses.clear();
        completions_.clear();
        // The number of the cause makes the address differ from turn to turn, so a retry link left
        // over from an earlier turn would not match.
        const std::string page = server_.url(std::string("/page?") + std::to_string(int(c.cause)));
        view_.Navigate(wide(page));
        ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }));
        // Emptied once the page is there, so that an entry found later could only come from the
        // loss or the message page.
        completions_.clear();

        c.lose();
        // The result is not checked here; the two assertions that follow show which half was
        // missing, the report or the message page.
        runUntil([&] { return !losses.empty() && showsMessagePage(); }, 20000);
        ASSERT_FALSE(losses.empty());
        ASSERT_TRUE(showsMessagePage()) << webkit_web_view_get_uri(view_.webView());
        EXPECT_EQ(losses, std::vector<PageLoss>{c.cause});
        EXPECT_EQ(read("document.title"), pageLostTitle);
        // The detail text is put between single quotes in the script, so it must not contain an
        // apostrophe itself.
        EXPECT_EQ(read("document.body.innerText.includes(" + std::string("'") + pageLossDetail(c.cause) + "')"), "true");
        EXPECT_EQ(read("document.getElementById('retry').href"), page);
        EXPECT_TRUE(completions_.empty()) << "a message page is no document of a site";
        EXPECT_FALSE(view_.Document());
    }

    view_.Navigate(wide(server_.url("/after")));
    EXPECT_TRUE(runUntil([&] { return topLevelCompleted(); }));
}

TEST_F(WebViewTest, APageThatTakesTooMuchMemoryIsEndedAndTheViewSaysItWasMemory)
{
    std::vector<PageLoss> losses;
    view_.signalPageLost().connect([&](PageLoss cause, const std::string&) { losses.push_back(cause); });
    // About 320 MiB a second, each block written to so that it is really taken; it stops at 3 GiB.
    server_.serve("/greedy", "<!doctype html><title>greedy</title><script>const kept = []; let total = 0;"
                             "const grow = () => { for (let i = 0; i < 2; ++i) { const block = new Uint8Array(16 << 20);"
                             " block.fill(1); kept.push(block); total += 16; } if (total < 3072) setTimeout(grow, 100); };"
                             "grow();</script>");
    view_.Navigate(wide(server_.url("/greedy")));
    // Each turn of grow takes two blocks of 16 MiB, so total reaches 3072 after 96 turns, about
    // ten seconds at 100 ms a turn. The wait is much longer than that.
    ASSERT_TRUE(runUntil([&] { return !losses.empty() && showsMessagePage(); }, 60000));
    // The cause must be the memory limit and nothing else: the end of the process must not be
    // reported as a crash too.
    EXPECT_EQ(losses, std::vector<PageLoss>{PageLoss::memoryLimit});
    EXPECT_EQ(read("document.body.innerText.includes('" + pageLossDetail(PageLoss::memoryLimit) + "')"), "true");
}

TEST_F(WebViewTest, APagesDialogIsAWindowOverTheViewsWindowAndGoesWithItsPage)
{
    server_.serve("/alert", "<!doctype html><title>alert</title><script>setTimeout(() => alert('from the page'), 0)</script>");
    view_.Navigate(wide(server_.url("/alert")));
    GtkWidget* dialog = nullptr;
    ASSERT_TRUE(runUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                dialog = GTK_WIDGET(item->data);
        // Only the list is the caller's to free; the windows in it stay with GTK.
        g_list_free(toplevels);
        return dialog != nullptr;
    }));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), window_.gobj());
    // GTK sets the variable to null when the dialog is destroyed, so the check at the end need not
    // touch a widget that may be gone.
    g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));

    completions_.clear();
    view_.Navigate(wide(server_.url("/after")));
    EXPECT_TRUE(runUntil([&] { return topLevelCompleted(); }));
    EXPECT_EQ(dialog, nullptr) << "the dialog closed with its page";
}

TEST_F(WebViewTest, APageHangingOnItsOwnIsStoppedOnlyWhenItKeepsANavigationWaiting)
{
    std::vector<PageLoss> losses;
    view_.signalPageLost().connect([&](PageLoss cause, const std::string&) { losses.push_back(cause); });
    // The endless loop starts from a timer set in the load handler, so the page can complete
    // before it hangs.
    server_.serve("/hang", "<!doctype html><title>hang</title><script>"
                           "addEventListener('load', () => setTimeout(() => { for (;;) {} }, 0));</script>");
    view_.Navigate(wide(server_.url("/hang")));
    ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }));
    runFor(3000);
    EXPECT_TRUE(losses.empty()) << "nobody waits for the page";

    completions_.clear();
    view_.Navigate(wide(server_.url("/after")));
    // The wait is long because the view first has to find that the hanging page does not answer.
    // The page is then stopped, and the navigation that waited goes ahead.
    ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }, 30000));
    EXPECT_EQ(losses, std::vector<PageLoss>{PageLoss::notAnswering});
    EXPECT_EQ(completions_.back().url, server_.url("/after"));
}

// The open dialog of the page, or null.
GtkWidget* openDialog()
{
    // Hidden dialogs do not count, and if several are visible the last one in the list is
    // returned.
    GtkWidget* dialog = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
            dialog = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return dialog;
}

// The check box of the dialog, or null.
GtkWidget* checkBoxOf(GtkWidget* dialog)
{
    // Looks at the direct children of the message area only. The dialog must not be null, so
    // callers wait for an open one first.
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))));
    for (GList* item = children; item; item = item->next)
        if (GTK_IS_CHECK_BUTTON(item->data))
            found = GTK_WIDGET(item->data);
    g_list_free(children);
    return found;
}

TEST_F(WebViewTest, APageThatOpensDialogAfterDialogNeverKeepsTheNextPageAway)
{
    // The first script never returns to the page's event loop, so the page has to be stopped
    // before the next one can load. The second gives control back through a timer after each
    // answer, so the navigation gets through and no loss is expected.
    const struct {
        const char* name;
        const char* script;
        std::vector<PageLoss> losses;
    } cases[] = {
        // Its process waits for each answer, and WebKit counts it as answering.
        {"at once", "for (;;) alert('again'); ", {PageLoss::notAnswering}},
        {"after each answer", "const again = () => { confirm('again'); setTimeout(again, 0); }; again();", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PageLoss> losses;
        sigc::connection lost = view_.signalPageLost().connect([&](PageLoss cause, const std::string&) { losses.push_back(cause); });
        server_.serve("/loop", std::string("<!doctype html><title>loop</title><script>setTimeout(() => { ") + c.script + "}, 0)</script>");
        completions_.clear();
        view_.Navigate(wide(server_.url("/loop")));
        ASSERT_TRUE(runUntil([&] { return openDialog() != nullptr; }));

        // The looping page may have completed already, and only the next page may end the wait
        // below.
        completions_.clear();
        view_.Navigate(wide(server_.url("/after")));
        ASSERT_TRUE(runUntil([&] { return topLevelCompleted(); }, 30000));
        EXPECT_EQ(completions_.back().url, server_.url("/after"));
        EXPECT_EQ(losses, c.losses);
        EXPECT_EQ(openDialog(), nullptr);
        // The handler refers to the losses of this turn, so it must be gone before they are.
        lost.disconnect();
    }
}

TEST_F(WebViewTest, ThePagesSecondDialogInAShortTimeOffersToShowNoMoreAndThenTheyAreAnsweredAtOnce)
{
    server_.serve("/dialogs", "<!doctype html><title>dialogs</title><script>setTimeout(() => {"
                              " alert('one'); document.title = String(confirm('two')); alert('three'); alert('four');"
                              " fetch('/after-dialogs'); }, 0)</script>");
    view_.Navigate(wide(server_.url("/dialogs")));
    ASSERT_TRUE(runUntil([&] { return openDialog() != nullptr; }));
    EXPECT_EQ(checkBoxOf(openDialog()), nullptr) << "a page's first dialog";
    gtk_dialog_response(GTK_DIALOG(openDialog()), GTK_RESPONSE_OK);

    // The answer lets the script go on from alert('one') to confirm('two').
    ASSERT_TRUE(runUntil([&] { return openDialog() != nullptr; }));
    GtkWidget* showNoMore = checkBoxOf(openDialog());
    ASSERT_NE(showNoMore, nullptr);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(showNoMore)), "このページのダイアログをこれ以上表示しない");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(showNoMore), TRUE);
    gtk_dialog_response(GTK_DIALOG(openDialog()), GTK_RESPONSE_OK);

    // The fetch comes after the last alert, so its request proves that 'three' and 'four' have
    // returned. Waiting for a dialog as well ends the wait early if one is shown after all.
    ASSERT_TRUE(runUntil([&] {
        const auto requests = server_.requests();
        return openDialog() != nullptr || std::find(requests.begin(), requests.end(), "/after-dialogs") != requests.end();
    }));
    EXPECT_EQ(openDialog(), nullptr);
    // OK makes confirm() return true, and the script writes that into the title.
    EXPECT_EQ(read("document.title"), "true") << "the answer given with the check box counts";

    // The next page's dialogs are shown again.
    server_.serve("/next", "<!doctype html><title>next</title><script>setTimeout(() => alert('next'), 0)</script>");
    view_.Navigate(wide(server_.url("/next")));
    EXPECT_TRUE(runUntil([&] { return openDialog() != nullptr; }));
}

TEST_F(WebViewTest, AMessagePageShowsItsTextsAsPlainText)
{
    // Each argument would show if it were taken as markup: the title has a tag, the text a script
    // that would change the title, and the address is one that runs script.
    showMessagePage(view_.webView(), "<b>題</b>", "a & <script>document.title='ran'</script>", "javascript:alert(1)");
    ASSERT_TRUE(runUntil([&] { return showsMessagePage(); }));
    EXPECT_EQ(read("document.title"), "<b>題</b>");
    EXPECT_EQ(read("document.querySelector('p').textContent"), "a & <script>document.title='ran'</script>");
    EXPECT_EQ(read("String(document.getElementById('retry'))"), "null") << "only web addresses are offered";
    EXPECT_TRUE(completions_.empty());
}

} // namespace
