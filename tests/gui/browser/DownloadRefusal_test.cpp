#include "browser/DownloadRefusal.h"

#include "browser/WebContext.h"
#include "platform/webview/PolicyChain.h"
#include "platform/webview/WebView.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {
namespace fs = std::filesystem;

// Every file below folder with its bytes; hidden folders (caches that GLib and GStreamer keep) left out.
std::map<std::string, std::string> filesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->is_directory() && entry->path().filename().string().front() == '.') {
            entry.disable_recursion_pending();
            continue;
        }
        if (!entry->is_regular_file())
            continue;
        std::ostringstream bytes;
        bytes << std::ifstream(entry->path(), std::ios::binary).rdbuf();
        files[entry->path().string()] = bytes.str();
    }
    return files;
}

TestServer::Page attachment(const std::string& name, const std::string& type, const std::string& body)
{
    TestServer::Page page;
    page.body = body;
    page.contentType = type;
    page.headers["Content-Disposition"] = "attachment; filename=\"" + name + "\"";
    return page;
}

class DownloadRefusalTest : public testing::Test {
protected:
    DownloadRefusalTest() : view_(area_, context_.get(), &WebContext::isOwnPage), refusal_(view_.webView())
    {
        window_.add(area_);
        window_.set_default_size(400, 300);
        window_.show_all();
        refusal_.signalRefused().connect([this](const std::string& uri) { refused_.push_back(uri); });
    }

    void navigate(const std::string& path)
    {
        const std::string url = server_.url(path);
        view_.Navigate(URLString(url.begin(), url.end()));
    }

    void waitForRefusals(std::size_t count)
    {
        ASSERT_TRUE(runUntil([&] { return refused_.size() >= count; }, 20000)) << refused_.size() << " refused";
    }

    TestServer server_;
    Gtk::Window window_;
    Gtk::Box area_;
    WebContext context_;
    WebView view_;
    DownloadRefusal refusal_;
    PolicyChain policies_{view_.webView(), {PolicyChain::step(refusal_)}};
    std::vector<std::string> refused_;
};

TEST_F(DownloadRefusalTest, NoPageCreatesOverwritesOrDeletesAFileOfTheUser)
{
    // The tests run with a scratch home folder; WebKit would save into it or its Downloads folder.
    const fs::path home = g_get_home_dir();
    ASSERT_NE(home.string().find("/tests/home"), std::string::npos) << home;
    const char* const names[] = {"dropped.sh", "bash_login", "notes.txt", "evil.desktop"};
    for (const fs::path& folder : {home, home / "Downloads"}) {
        fs::create_directories(folder);
        for (const char* name : names)
            std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << "the user's own " << name << "\n";
    }
    const auto before = filesUnder(home);

    server_.serve("/dropped.sh", attachment("dropped.sh", "application/x-sh", "#!/bin/sh\necho written\n"));
    server_.serve("/bash_login", attachment("bash_login", "text/plain", "echo written\n"));
    server_.serve("/notes.txt", attachment("notes.txt", "text/plain", "written\n"));
    TestServer::Page desktop;
    desktop.body = "[Desktop Entry]\nExec=sh -c written\n";
    desktop.contentType = "application/x-desktop";
    server_.serve("/evil", desktop);
    server_.serve("/hostile", "<!doctype html><title>hostile</title><iframe src='/dropped.sh'></iframe>"
                              "<a id=link download='evil.desktop' href='/evil'>get</a>"
                              "<script>setTimeout(() => location = '/bash_login', 50)</script>");

    navigate("/hostile");
    waitForRefusals(2); // the frame's attachment and the redirect
    EXPECT_EQ(evaluateInPage(view_.webView(), "document.title"), "hostile") << "the page stays as it is";
    evaluateInPage(view_.webView(), "document.getElementById('link').click(), 1");
    waitForRefusals(3);
    navigate("/notes.txt");
    waitForRefusals(4);
    // Again: a second load of the same downloads once removed the files of those names.
    navigate("/hostile");
    waitForRefusals(6);
    evaluateInPage(view_.webView(), "document.getElementById('link').click(), 1");
    waitForRefusals(7);
    runFor(500);

    EXPECT_EQ(filesUnder(home), before);
}

TEST_F(DownloadRefusalTest, AnAttachmentThatWebKitCouldShowIsRefusedAndADownloadStartedAnywayIsCancelled)
{
    server_.serve("/page", "<!doctype html><title>page</title>");
    server_.serve("/shown.html", attachment("shown.html", "text/html", "<!doctype html><title>shown</title>"));
    navigate("/page");
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view_.webView()); }));
    navigate("/shown.html");
    waitForRefusals(1);
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view_.webView()); }));
    EXPECT_EQ(evaluateInPage(view_.webView(), "document.title"), "page");

    // WebKit's own download, which no policy decision comes before: it ends cancelled.
    std::vector<int> failures;
    const gulong started = g_signal_connect(context_.get(), "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer failures) {
            g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError* error, gpointer failures) {
                static_cast<std::vector<int>*>(failures)->push_back(
                    g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER) ? 1 : 0);
            }), failures);
        }), &failures);
    g_object_unref(webkit_web_view_download_uri(view_.webView(), server_.url("/shown.html").c_str()));
    waitForRefusals(2);
    EXPECT_TRUE(runUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<int>{1});
    g_signal_handler_disconnect(context_.get(), started);
}

} // namespace
