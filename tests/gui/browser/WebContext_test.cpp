/*
 * Checks what web contexts leave on the disk and what the program does without its web process
 * extension. The first test runs two windows one after the other in this process and learns what
 * the second page saw from the requests that reach the test server. The second test starts a copy
 * of the program and judges it from outside, by its history database and its error output.
 */
#include "browser/WebContext.h"

#include "memory/HistoryStore.h"
#include "platform/webview/WebView.h"
#include "support/Loop.h"
#include "support/ProgramCopy.h"
#include "support/TestServer.h"
#include "webprocess/PageMessages.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {
// A window with a web view on its own web context, as each start of the program has.
struct ViewWindow {
    // The members are built in the order of their declaration, so the view gets a box and a
    // context that already exist, and it is destroyed before both.
    ViewWindow() : view(area, context.get(), &WebContext::isOwnPage)
    {
        window.add(area);
        window.show_all();
    }
    Gtk::Window window;
    Gtk::Box area;
    WebContext context;
    WebView view;
};

URLString wide(const std::string& ascii) { return URLString(ascii.begin(), ascii.end()); }

std::string userFolder(const char* base) { return std::string(base) + "/wordlark"; }
}

// So that a site's consent choice or language survives a restart.
TEST(WebContext, CookiesOutliveTheStartThatGotThemInTheProgramsOwnFolder)
{
    TestServer server;
    TestServer::Page setter;
    setter.body = "<p>set</p>";
    // Max-Age makes the cookie a lasting one; without it, it would end with the session and not be
    // expected after a restart.
    setter.headers["Set-Cookie"] = "consent=yes; Max-Age=3600; Path=/";
    server.serve("/set", setter);
    // The page reports its cookies through the address of an image: with consent=yes kept, the
    // server gets a request for "/seen?consent=yes".
    server.serve("/read", "<script>new Image().src = '/seen?' + document.cookie;</script>");
    const auto requested = [&](const std::string& path) {
        const std::vector<std::string> requests = server.requests();
        return std::find(requests.begin(), requests.end(), path) != requests.end();
    };
    {
        // The block ends the first window and its context before the next ones are built, as a
        // restart would.
        ViewWindow first;
        bool loaded = false;
        first.view.signalDocumentComplete().connect([&](IDispatch*, const std::string&) { loaded = true; });
        first.view.Navigate(wide(server.url("/set")));
        ASSERT_TRUE(runUntil([&] { return loaded; }));
    }
    // Named for the program, not for the executable (here the test program).
    EXPECT_TRUE(g_file_test((userFolder(g_get_user_data_dir()) + "/cookies.sqlite").c_str(), G_FILE_TEST_IS_REGULAR));
    ViewWindow next;
    next.view.Navigate(wide(server.url("/read")));
    EXPECT_TRUE(runUntil([&] { return requested("/seen?consent=yes"); })) << testing::PrintToString(server.requests());
    EXPECT_TRUE(g_file_test(userFolder(g_get_user_cache_dir()).c_str(), G_FILE_TEST_IS_DIR));
}

TEST(WebContext, WithoutItsWebProcessExtensionTheProgramRecordsTheLookUpWithoutTheText)
{
    TestServer site;
    site.serve("/cat", "<!doctype html><body><p>a small domesticated feline</p></body>");
    ProgramCopy program("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\n[Sites]\nNumSites=1\nSite0.Name=Dict\nSite0.URL="
        + site.url("/*") + "\n");
    // Must happen before the start, so that the copy finds no extension beside its executable.
    std::filesystem::remove_all(std::filesystem::path(program.executable()).parent_path() / "web-extension");
    const auto started = program.start({"cat"}, "");
    const std::string history = program.dataHome() + "/wordlark/history.sqlite";
    ASSERT_TRUE(runUntil([&] {
        return g_file_test(history.c_str(), G_FILE_TEST_EXISTS) && HistoryStore(history).count() == 1;
    }, 20000)) << started->errors();
    EXPECT_TRUE(HistoryStore(history).search("domesticated").empty());
    EXPECT_EQ(1u, HistoryStore(history).search("cat").size());
    const std::string errors = started->errors();
    const std::size_t said = errors.find(pagemessages::extensionFile);
    EXPECT_NE(std::string::npos, said) << errors;
    // The search goes on one character after the first mention, so a second one further down fails
    // the test.
    EXPECT_EQ(std::string::npos, errors.find(pagemessages::extensionFile, said + 1)) << "said once: " << errors;
}
