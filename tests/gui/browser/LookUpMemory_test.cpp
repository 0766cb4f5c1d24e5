/*
 * Runs the main window against local servers to check what a look-up leaves behind: a history
 * record, a kept copy that stands in when the site cannot be reached, and a history window that
 * searches, repeats, deletes, exports and clears. A test calls start(), which writes settings for
 * one site, Dict, then drives the form and runs the main loop until a signal counter, a server's
 * request list or the stored data shows the outcome. The program and the tests' own HistoryStore
 * and OfflineCopies objects meet at the default locations on disk. The last test needs no window
 * and checks how load errors are sorted.
 */
#include "app/MainForm.h"

#include "app/HistoryForm.h"
#include "browser/LoadFailure.h"
#include "browser/MessagePage.h"
#include "browser/OfflinePage.h"
#include "memory/HistoryStore.h"
#include "memory/OfflineCopies.h"
#include "platform/script/ScriptEngine.h"
#include "platform/core/ExePath.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {
// A result page whose inline handler counts its runs, with a part from a second server; the site script takes
// the noise away.
const char* const catPage = "<!doctype html><title>cat</title><body><details open ontoggle=\"document.body.dataset.runs = "
                            "String(Number(document.body.dataset.runs || 0) + 1)\"><summary>cat</summary></details>"
                            "<p id=noise>advertisement</p><p>a small domesticated feline</p><img src='%IMAGE%'></body>";

class LookUpMemoryTest : public testing::Test {
protected:
    // What is stored on disk outlives a test, and several tests expect exact numbers of records,
    // so each begins with none. The window is not made here because its settings differ from test
    // to test.
    void SetUp() override
    {
        std::filesystem::remove_all(std::filesystem::path(HistoryStore::defaultPath()).parent_path());
        std::filesystem::remove_all(OfflineCopies::defaultFolder());
    }

    // The behavior text is pasted in just before the [Sites] heading, so it must be empty or end
    // with a line break. Returns with the window made but nothing looked up.
    void start(const std::string& behavior, bool siteScript = true)
    {
        site_ = std::make_unique<TestServer>();
        std::string page = catPage;
        // 7 is the length of %IMAGE%. The picture's address is known only once the second server
        // runs, so the page is filled in here.
        page.replace(page.find("%IMAGE%"), 7, parts_.url("/picture.png"));
        site_->serve("/cat", page);
        scriptPath_ = exeDirectory() + "/look-up-memory-test.js";
        // Written before the window is made, because the settings name the file. The test on noise
        // lets pages without that element, such as /dog, pass through the same script.
        std::ofstream(scriptPath_, std::ios::binary | std::ios::trunc) << "const noise = getElementById('noise');\r\nif (noise) noise.remove();\r\n";
        registerWebKitScriptEngine();
        windows_ = std::make_unique<ProgramWindows>("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\n" + behavior
            + "[Sites]\nNumSites=1\nSite0.Name=Dict\nSite0.URL=" + site_->url("/*")
            + "\nSite0.ScriptName=" + (siteScript ? "look-up-memory-test.js" : "") + "\n");
        form_ = &windows_->form();
        // The signal comes for frames as well as for the page itself. Identities are compared to
        // tell them apart: the view's own document raises completions_, anything else raises
        // frames_.
        form_->View->signalDocumentComplete().connect([this](IDispatch* completed, const std::string&) {
            if (identityOf(completed) == identityOf(form_->View->defaultInterface()))
                ++completions_;
            else
                ++frames_;
        });
        form_->memory.signalRecorded().connect([this] { ++recorded_; });
    }

    void lookUp(const std::string& word)
    {
        form_->WordEdit->get_entry()->set_text(word);
        form_->search();
    }
    // Looks the word up and waits until its page is recorded and its copy kept.
    void lookUpAndKeep(const std::string& word)
    {
        // Read before the look-up starts, so that a recording of an earlier word cannot end the
        // wait.
        const int before = recorded_;
        lookUp(word);
        // The record alone is not enough, since the copy is written after it. For a word that
        // already has a copy, find() succeeds on the old one and says nothing about the new. A
        // failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(runUntil([&] { return recorded_ > before && copies().find("Dict", word); }, 20000));
    }
    std::string uri() const
    {
        // WebKit gives null while the view has no address, and a string cannot be built from null.
        const char* shown = webkit_web_view_get_uri(form_->View->webView());
        return shown ? shown : "";
    }
    std::string accessibleName() const
    {
        return atk_object_get_name(gtk_widget_get_accessible(GTK_WIDGET(form_->View->webView())));
    }
    // Results arrive as text, so numbers are compared as "1" or "0".
    std::string read(const std::string& expression) { return evaluateInPage(form_->View->webView(), expression); }
    static OfflineCopies copies() { return OfflineCopies(OfflineCopies::defaultFolder(), 1 << 30); }

    void TearDown() override
    {
        // The window goes first, while the servers, the counters its signals raise and the script
        // file still exist. After a test skipped before start(), the pointer is null and the path
        // empty, and both steps do nothing.
        windows_.reset();
        std::filesystem::remove(scriptPath_);
    }

    TestServer parts_;
    // Held by pointer so that a test can take the site away midway while parts_ keeps answering
    // and counting requests.
    std::unique_ptr<TestServer> site_;
    MessageBoxAnswerer answerer_;
    std::string scriptPath_;
    std::unique_ptr<ProgramWindows> windows_;
    // Borrowed from windows_, and not valid once that is reset.
    TMainFormUI* form_ = nullptr;
    int completions_ = 0;
    int frames_ = 0;
    int recorded_ = 0;
};
}

TEST_F(LookUpMemoryTest, WithoutNetworkTheKeptCopyStandsInWithItsBarNoScriptAndNoRequest)
{
    start("");
    lookUpAndKeep("cat");
    EXPECT_FALSE(form_->offlineBar.isShown());
    {
        HistoryStore history(HistoryStore::defaultPath());
        // The searched word stands only in the page's text, not in its title or the word looked
        // up, so a hit shows that the text was recorded.
        const std::vector<LookUp> found = history.search("domesticated");
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ("cat", found[0].record.word);
        EXPECT_EQ("Dict", found[0].record.site);
        EXPECT_EQ(site_->url("/cat"), found[0].record.address);
        EXPECT_TRUE(history.search("advertisement").empty()) << "the text is the page as the script left it";
    }

    site_.reset(); // the site's port now refuses
    // The picture was asked for while the site was up. Forgetting that request makes any later one
    // the kept copy's doing.
    parts_.clearRequests();
    lookUp("dog"); // no copy: the failure page as ever
    ASSERT_TRUE(runUntil([&] { return isMessagePageUri(uri().c_str()); }, 20000)) << uri();
    EXPECT_FALSE(form_->offlineBar.isShown());

    lookUp("cat");
    ASSERT_TRUE(runUntil([&] { return form_->offlineBar.isShown(); }, 20000));
    EXPECT_TRUE(isOfflinePageUri(uri().c_str())) << uri();
    // rfind with position 0 gives 0 only when the text begins with the given words.
    EXPECT_EQ(0u, form_->offlineBar.text().rfind("オフライン", 0)) << form_->offlineBar.text();
    EXPECT_EQ("Dict: cat（オフライン）", accessibleName());
    // The bar can be up before the page's body is there, hence the wait and the check for a
    // missing body.
    ASSERT_TRUE(runUntil([&] { return read("document.body ? document.body.innerText : ''").find("feline")
                                          != std::string::npos; }, 20000));
    // Online the handler ran once and left data-runs at 1 in the page, which the copy carries. Had
    // it run again on the copy, 1 + 1 would read "2".
    EXPECT_EQ("1", read("document.body.dataset.runs")) << "the page's handler ran again";
    EXPECT_EQ("0", read("document.querySelectorAll('#noise').length"));
    EXPECT_TRUE(parts_.requests().empty());
    EXPECT_EQ("cat", form_->WordEdit->get_entry_text());

    // Anything else loaded takes the bar away.
    lookUp("dog");
    ASSERT_TRUE(runUntil([&] { return isMessagePageUri(uri().c_str()); }, 20000));
    EXPECT_FALSE(form_->offlineBar.isShown());
}

TEST_F(LookUpMemoryTest, APagesTextAndFramesReachTheProgramWithoutAJavaScriptValueInIt)
{
    // Any JavaScript value in this process registers JavaScriptCore's context type, and makes a VM with it.
    if (g_type_from_name("JSCContext"))
        GTEST_SKIP() << "an earlier test in this process made a JavaScript value";
    // No site script here, so that it cannot be what brings a JavaScript value into the process.
    start("", false);
    // A page with a frame: the frame's completion comes back from the page too.
    site_->serve("/framed", "<!doctype html><body><p>a tabby feline</p><iframe src='/cat'></iframe></body>");
    lookUpAndKeep("framed");
    EXPECT_EQ(1u, HistoryStore(HistoryStore::defaultPath()).search("tabby").size());
    // The page has one iframe, so exactly one completion belongs to something other than the
    // view's document.
    EXPECT_EQ(1, frames_) << "the frame's completion";
    EXPECT_EQ(0u, g_type_from_name("JSCContext")) << "a value from the page came back as a JavaScript value";
}

TEST_F(LookUpMemoryTest, WithTheSwitchOffNothingIsRecordedAndNoCopyKeptAndTurnedOnItIsAtOnce)
{
    // Starts switched off and is turned on while running, so the first look-up also shows that no
    // restart is needed.
    start("KeepHistory=0\n");
    windows_->store().setKeepHistory(true);
    lookUpAndKeep("feline");

    windows_->store().setKeepHistory(false);
    // recorded_ must not move for this look-up, so the wait goes by the page's completion instead.
    const int before = completions_;
    lookUp("cat");
    ASSERT_TRUE(runUntil([&] { return completions_ > before; }, 20000));
    // Two round trips to the page: a recording would have read the page's text by the second one's answer.
    read("1");
    read("2");

    windows_->store().setKeepHistory(true);
    lookUpAndKeep("dog");
    EXPECT_EQ(2, recorded_);
    HistoryStore history(HistoryStore::defaultPath());
    // An empty search lists every record, newest first: dog, then feline, with cat absent.
    const std::vector<LookUp> all = history.search("");
    ASSERT_EQ(2u, all.size());
    EXPECT_EQ("dog", all[0].record.word);
    EXPECT_EQ("feline", all[1].record.word);
    EXPECT_FALSE(copies().find("Dict", "cat"));
}

TEST_F(LookUpMemoryTest, TheHistoryWindowFindsALookUpByItsPageLooksItUpAgainDeletesAndClears)
{
    start("");
    site_->serve("/dog", "<!doctype html><title>dog</title><body><p>a loyal canine</p></body>");
    lookUpAndKeep("cat");
    lookUpAndKeep("dog");

    pressKeys("ctrl+h");
    ASSERT_TRUE(runUntil([&] { return form_->historyForm && form_->historyForm->is_active(); }));
    THistoryFormUI& history = *form_->historyForm;
    EXPECT_EQ("履歴 - Wordlark", history.get_title());
    EXPECT_STREQ("履歴を検索", atk_object_get_name(history.SearchEntry->get_accessible()->gobj()));
    EXPECT_TRUE(history.SearchEntry->has_focus());
    const auto words = [&] {
        std::vector<std::string> listed;
        for (const LookUp& lookUp : history.listed())
            listed.push_back(lookUp.record.word);
        return listed;
    };
    EXPECT_EQ((std::vector<std::string>{"dog", "cat"}), words());

    // Typed key by key through the focused box. "feli" occurs in the cat page's "feline" but not
    // in the dog page.
    for (const char* key : {"f", "e", "l", "i"})
        pressKeys(key);
    ASSERT_TRUE(runUntil([&] { return words() == std::vector<std::string>{"cat"}; })) << words().size();

    // Enter goes to the first row, Enter again looks it up once more on its site, though its page is shown.
    const auto copyFile = [&] {
        // The file's inode number tells a new copy from the old one, which works because the copy
        // is replaced by another file and not rewritten in place. 0 means there is no copy yet.
        struct stat file {};
        const auto copy = copies().find("Dict", "cat");
        return copy && stat(copy->path.c_str(), &file) == 0 ? file.st_ino : ino_t(0);
    };
    const ino_t firstCopy = copyFile();
    site_->clearRequests();
    pressKeys("Return");
    ASSERT_TRUE(runUntil([&] { return history.LookUpList->has_focus(); }));
    pressKeys("Return");
    ASSERT_TRUE(runUntil([&] { return !site_->requests().empty(); }, 20000));
    EXPECT_EQ(std::vector<std::string>{"/cat"}, site_->requests());
    EXPECT_EQ("cat", form_->WordEdit->get_entry_text());

    // The third recording is the repeated cat, after cat and dog.
    ASSERT_TRUE(runUntil([&] { return recorded_ >= 3; }, 20000));
    // The new copy is written after the look-up is recorded; deleting before it lands would leave it behind.
    ASSERT_TRUE(runUntil([&] { const ino_t now = copyFile(); return now != 0 && now != firstCopy; }, 20000));
    // The box still holds "feli", so both rows are cat and dog stays hidden.
    ASSERT_TRUE(runUntil([&] { return words().size() == 2; })) << "the new look-up is listed as it is recorded";
    history.present();
    ASSERT_TRUE(runUntil([&] { return history.is_active(); }));
    history.LookUpList->grab_focus();
    // Selects the listed rows only, so Delete removes both cat records and the cat copy while dog
    // keeps its own.
    history.LookUpList->get_selection()->select_all();
    pressKeys("Delete");
    ASSERT_TRUE(runUntil([&] { return history.listed().empty(); }));
    EXPECT_FALSE(copies().find("Dict", "cat"));
    EXPECT_TRUE(copies().find("Dict", "dog"));

    history.SearchEntry->set_text("");
    ASSERT_TRUE(runUntil([&] { return words() == std::vector<std::string>{"dog"}; }));
    const std::string exported = std::filesystem::temp_directory_path() / "look-up-memory-test.tsv";
    ASSERT_TRUE(history.exportTo(exported));
    std::ifstream in(exported);
    std::string line;
    std::getline(in, line);
    // The export has no heading row: its first line is the record itself, with word, site and
    // address parted by tabs.
    EXPECT_EQ(0u, line.rfind("dog\tDict\t" + site_->url("/dog") + "\t", 0)) << line;
    std::filesystem::remove(exported);

    EXPECT_TRUE(history.clearAll());
    ASSERT_FALSE(answerer_.boxes().empty());
    for (const auto& box : answerer_.boxes())
        EXPECT_NE(std::string::npos, box.text.find("消去しますか")) << box.text;
    EXPECT_TRUE(history.listed().empty());
    EXPECT_EQ(0u, HistoryStore(HistoryStore::defaultPath()).count());
    EXPECT_EQ(0u, copies().totalBytes());
}

// A name that does not resolve or a connection that is refused, timed out or unreachable counts as
// absence. A bad certificate, a failed handshake, a cancelled load or a forbidden port does not.
TEST(LoadFailureKinds, OnlyAnAbsentNetworkCountsNeverACertificate)
{
    const struct {
        GQuark domain;
        int code;
        bool absent;
    } cases[] = {
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, true},
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, true},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, true},
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, true},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, true},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, false},
        {G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, false},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, false},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, false},
    };
    for (const auto& c : cases) {
        // Every case has the same message, so only the domain and code can decide the answer.
        GError* error = g_error_new_literal(c.domain, c.code, "failed");
        EXPECT_EQ(c.absent, isNetworkAbsence(error)) << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
}
