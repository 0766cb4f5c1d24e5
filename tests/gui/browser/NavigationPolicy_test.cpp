/*
 * Checks where a page may take the view and what it may pass to the desktop. A table test covers
 * topLevelVerdict alone; the page tests put a NavigationPolicy in front of a real WebView, start
 * navigations by page script or by a real mouse click, and read the result from the view's address
 * and the page's title. What leaves the view is seen in one of two ways: TestMailProgram registers
 * a desktop entry that writes the address to a file, while recordOpened() swaps the opener of the
 * DesktopHandOff for one that appends to opened_. A refused navigation leaves no event to wait
 * for, so those checks let the main loop run for a fixed time first.
 */
#include "browser/NavigationPolicy.h"

#include "browser/DesktopHandOff.h"
#include "browser/MessagePage.h"
#include "browser/WebContext.h"
#include "platform/webview/PolicyChain.h"
#include "platform/webview/WebView.h"
#include "support/AppFixture.h"
#include "support/Desktop.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {
namespace fs = std::filesystem;

TEST(TopLevelVerdict, ShowsWebPagesAndOwnPagesRefusesLocalContentAndHandsTheRestToTheDesktop)
{
    // The scheme is matched without regard to case, as HTTPS shows. Of the wordlark: addresses
    // only the message page is shown, and text without a scheme is refused instead of being handed
    // on.
    const struct {
        const char* uri;
        TopLevelVerdict verdict;
    } cases[] = {
        {"http://example.org/", TopLevelVerdict::show},
        {"HTTPS://example.org/a?b", TopLevelVerdict::show},
        {"wordlark:message?title=x", TopLevelVerdict::show},
        {"wordlark:other", TopLevelVerdict::refuse},
        {"file:///etc/passwd", TopLevelVerdict::refuse},
        {"data:text/html,<b>x</b>", TopLevelVerdict::refuse},
        {"blob:http://example.org/1234", TopLevelVerdict::refuse},
        {"about:blank", TopLevelVerdict::refuse},
        {"javascript:alert(1)", TopLevelVerdict::refuse},
        {"no scheme at all", TopLevelVerdict::refuse},
        {"mailto:someone@example.org", TopLevelVerdict::handToDesktop},
        {"tel:+81312345678", TopLevelVerdict::handToDesktop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(topLevelVerdict(c.uri), c.verdict);
    }
}

// A mail program for the tests, which also opens a scheme of its own: a desktop entry that notes the address
// it was asked to open.
class TestMailProgram {
public:
    TestMailProgram()
    {
        const fs::path data = g_get_user_data_dir();
        const fs::path config = g_get_user_config_dir();
        fs::create_directories(data / "applications");
        fs::create_directories(config);
        // The word sh after the quoted script becomes $0, so the address that replaces %u reaches
        // the script as $1. The stream is a temporary, so the file is closed and complete at the
        // end of the statement.
        std::ofstream(data / "applications" / "wordlark-test-mail.desktop", std::ios::trunc)
            << "[Desktop Entry]\nType=Application\nName=Test mail\n"
               "MimeType=x-scheme-handler/mailto;x-scheme-handler/wordlark-test-helper;\n"
               "Exec=sh -c 'printf %s \"$1\" > "
            << noteFile_.string() << "' sh %u\n";
        // Makes the entry the default for both schemes, so that the desktop picks it whatever else
        // is installed.
        std::ofstream(config / "mimeapps.list", std::ios::trunc)
            << "[Default Applications]\nx-scheme-handler/mailto=wordlark-test-mail.desktop\n"
               "x-scheme-handler/wordlark-test-helper=wordlark-test-mail.desktop\n";
        // A note left by an earlier test would make opened() answer before anything was opened.
        fs::remove(noteFile_);
    }
    ~TestMailProgram() { fs::remove(noteFile_); }

    // Gives an empty string while the file does not exist: the stream fails to open and the
    // iterator equals the end at once.
    std::string opened() const
    {
        std::ifstream note(noteFile_);
        return std::string(std::istreambuf_iterator<char>(note), {});
    }

private:
    // Set before the constructor's body runs, which writes this path into the Exec line.
    fs::path noteFile_ = fs::path(g_get_user_data_dir()) / "wordlark-test-mail-opened";
};

class NavigationPolicyTest : public testing::Test {
protected:
    NavigationPolicyTest()
        : view_(area_, context_.get(), &WebContext::isOwnPage), handOff_(view_.webView()), policy_(view_.webView(), handOff_)
    {
        window_.add(area_);
        window_.set_default_size(400, 300);
        window_.show_all();
        // Notes the address of each failed load. FALSE lets WebKit go on with its own handling, so
        // an error page would still appear and be noticed by the tests.
        g_signal_connect(view_.webView(), "load-failed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* uri, GError*, gpointer failures) -> gboolean {
                static_cast<std::vector<std::string>*>(failures)->push_back(uri);
                return FALSE;
            }),
            &failures_);
    }

    // Waits for the address as well as for the end of loading, because the view may still be idle
    // on the previous page when the wait begins. A failing ASSERT_TRUE here leaves only this
    // helper, not the test that called it.
    void load(const std::string& path)
    {
        const std::string url = server_.url(path);
        view_.Navigate(URLString(url.begin(), url.end()));
        ASSERT_TRUE(runUntil([&] { return uri() == url && !webkit_web_view_is_loading(view_.webView()); }));
    }
    std::string uri() const
    {
        // WebKit gives null before the first load, which a std::string cannot be built from.
        const char* uri = webkit_web_view_get_uri(view_.webView());
        return uri ? uri : "";
    }
    std::string read(const std::string& expression) { return evaluateInPage(view_.webView(), expression); }
    // A real click at x, y of the page.
    void click(int x, int y)
    {
        // xdotool moves the real pointer, so the page's coordinates must be turned into those of
        // the screen. The click then counts as a user's gesture, which a click made by script does
        // not.
        const ScreenPoint point = screenPointOf(GTK_WIDGET(view_.webView()), x, y);
        runCommand({"xdotool", "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1"});
    }
    // From here on no program is started by this hand-off; the addresses gather in opened_ in the
    // order they were let through.
    void recordOpened() { handOff_.setOpener([this](const std::string& uri) { opened_.push_back(uri); }); }
    // Presses the open question's button with that caption.
    void answer(const char* caption)
    {
        GtkWidget* question = handOff_.question();
        ASSERT_TRUE(question);
        // Only the cancel and accept buttons are looked at, and the label must match the caption
        // exactly. A caption found on neither is a test failure, not a silent no-op.
        for (const int response : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_ACCEPT}) {
            GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(question), response);
            if (button && g_strcmp0(gtk_button_get_label(GTK_BUTTON(button)), caption) == 0) {
                gtk_button_clicked(GTK_BUTTON(button));
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption;
    }

    // The order of these members matters: the view is built from area_ and context_, the hand-off
    // and the policy from the view, and the chain from the policy. Destruction runs the other way,
    // so each goes before what it was built from.
    TestServer server_;
    Gtk::Window window_;
    Gtk::Box area_;
    WebContext context_;
    WebView view_;
    DesktopHandOff handOff_;
    NavigationPolicy policy_;
    PolicyChain policies_{view_.webView(), {PolicyChain::step(policy_)}};
    std::vector<std::string> opened_;
    std::vector<std::string> failures_;
};

TEST_F(NavigationPolicyTest, APageCannotTakeTheViewToLocalContentButItsFramesShowIt)
{
    server_.serve("/page", "<!doctype html><title>page</title><iframe id=frame src='data:text/html,<b>in frame</b>'></iframe>");
    load("/page");
    // A frame that had stayed on its initial blank document would share the page's origin, and
    // contentDocument would not be null. So 'cross' tells that the data: page really replaced it.
    EXPECT_EQ(read("document.getElementById('frame').contentDocument === null ? 'cross' : 'loaded'"), "cross")
        << "the frame's data: page loaded (in an origin of its own)";
    const std::string page = uri();
    // The message page is among the targets although topLevelVerdict shows it: a page's script
    // must not be able to bring it up with a title of its own choice.
    for (const char* target :
        {"data:text/html,<title>data</title>", "file:///etc/hostname", "wordlark:message?title=fake", "about:blank"}) {
        SCOPED_TRACE(target);
        // The comma makes the whole expression yield 1, so the evaluation has a plain value to
        // return.
        read(std::string("location.href = '") + target + "', 1");
        runFor(500);
        EXPECT_EQ(uri(), page);
        EXPECT_EQ(read("document.title"), "page");
    }
}

TEST_F(NavigationPolicyTest, AnotherProgramsSchemeGoesToTheDesktopOnAClickAndNeverToAnErrorPage)
{
    TestMailProgram mail;
    // The script asks for nobody@ while loading and the link for someone@, so the noted address
    // tells which of the two got through.
    server_.serve("/page", "<!doctype html><title>page</title><body style='margin:0'>"
                           "<a id=mail href='mailto:someone@example.org' style='display:block;height:200px'>mail</a>"
                           "<script>location.href = 'mailto:nobody@example.org'</script>");
    load("/page");
    const std::string page = uri();
    runFor(500);
    EXPECT_EQ(mail.opened(), "") << "without a click a page cannot start another program";

    // With no margin and a link 200px high, the point 50, 50 lies on the link.
    click(50, 50);
    EXPECT_TRUE(runUntil([&] { return !mail.opened().empty(); }));
    EXPECT_EQ(mail.opened(), "mailto:someone@example.org");
    EXPECT_EQ(uri(), page);
    EXPECT_EQ(read("document.title"), "page");
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures_.empty()) << failures_.front();
}

TEST_F(NavigationPolicyTest, AClickHandsOverTheClickedLinksOwnAddressOnlyNeverWhatItsHandlerOrFramesAsk)
{
    recordOpened();
    server_.serve("/page", R"html(<!doctype html><title>page</title><body style="margin:0">
<a id=mail href="mailto:someone@example.org" style="display:block;height:200px">mail</a>
<a id=other href="mailto:other@example.org">other</a>
<script>
const frame = (src) => { const f = document.createElement('iframe'); f.src = src; document.body.append(f); };
document.getElementById('mail').addEventListener('click', () => {
    for (let i = 0; i < 10; ++i)
        frame('wordlark-test-helper:frame' + i);
    document.getElementById('other').click();
    window.open('mailto:window@example.org');
    setTimeout(() => { frame('mailto:timer@example.org'); frame('/timer-done'); }, 900);
});
</script>)html");
    load("/page");
    click(50, 50);
    // The timer adds the /timer-done frame right after its mailto: frame. Once the server has seen
    // that request, the last attempt of the page has been made too, and opened_ can be compared.
    ASSERT_TRUE(runUntil([&] {
        const auto requests = server_.requests();
        return std::find(requests.begin(), requests.end(), "/timer-done") != requests.end();
    }));
    EXPECT_EQ(opened_, std::vector<std::string>{"mailto:someone@example.org"});
    EXPECT_FALSE(handOff_.question());
}

TEST_F(NavigationPolicyTest, ALinkOfAnotherSchemeOpensItsProgramOnlyAfterTheQuestionEachTime)
{
    TestMailProgram program;
    recordOpened();
    server_.serve("/page", "<!doctype html><title>page</title><body style='margin:0'>"
                           "<a href='wordlark-test-helper:hello' style='display:block;height:200px'>helper</a>");
    load("/page");
    // Accepting twice in a row shows that a yes is not remembered. The length of opened_ goes 0,
    // 1, 2 over the three rounds.
    for (const char* caption : {"キャンセル", "開く", "開く"}) {
        SCOPED_TRACE(caption);
        const std::size_t before = opened_.size();
        click(50, 50);
        ASSERT_TRUE(runUntil([&] { return handOff_.question() != nullptr; }));
        // g_object_get hands out a copy of the text, which has to be freed. The program's name in
        // it is the Name of the desktop entry.
        gchar* text = nullptr;
        g_object_get(handOff_.question(), "text", &text, nullptr);
        EXPECT_STREQ(text, "このリンクを次のプログラムで開きますか: Test mail");
        g_free(text);
        EXPECT_EQ(opened_.size(), before) << "opened before the answer";
        answer(caption);
        EXPECT_FALSE(handOff_.question());
        // Comparing with a std::string compares the characters; two char pointers would compare
        // addresses.
        EXPECT_EQ(opened_.size(), before + (caption == std::string("開く") ? 1 : 0));
    }
    EXPECT_EQ(opened_, (std::vector<std::string>{"wordlark-test-helper:hello", "wordlark-test-helper:hello"}));
    EXPECT_EQ(uri(), server_.url("/page"));
}

} // namespace
