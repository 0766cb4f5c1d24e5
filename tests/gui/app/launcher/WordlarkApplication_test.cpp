#include "support/AppFixture.h"
#include "support/ClipboardOwner.h"
#include "support/Desktop.h"
#include "support/Loop.h"
#include "support/OtherProgram.h"
#include "support/ProgramCopy.h"
#include "support/RunningStartStandIn.h"
#include "support/TestServer.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The built program started as a user starts it, beside a catalogue of one site on the test server, on a
// session bus of the test's own. The clipboard settings are on, so the clipboard word would be taken whenever
// the window becomes active.
class WordlarkApplicationTest : public testing::Test {
protected:
    WordlarkApplicationTest()
        : program_("[Behavior]\nReadClipboard=1\nSearchOnFocus=1\nCallScript=0\n"
              + sitesSection({{"site", server_.url("/s?q=*")}}))
    {
    }

    bool requested(const std::string& query) const
    {
        const std::vector<std::string> requests = server_.requests();
        return std::find(requests.begin(), requests.end(), "/s?q=" + query) != requests.end();
    }
    bool waitForRequest(const std::string& query, int timeoutMs = 20000) const
    {
        return runUntil([&] { return requested(query); }, timeoutMs);
    }

    // The activation that follows a look-up has had its time: the window is the active one, and the
    // clipboard's word, if it were taken, would have been requested by now.
    void expectNoRequestFor(const std::string& query) const
    {
        EXPECT_FALSE(waitForRequest(query, 1500)) << query << " was looked up";
    }

    TestServer server_;
    SessionBus bus_;
    ProgramCopy program_;
};

} // namespace

TEST_F(WordlarkApplicationTest, ASecondStartHandsItsWordsToTheRunningWindowAndTheyWinOverTheClipboard)
{
    ClipboardOwner clipboard("cherry");
    auto first = program_.start({"apple"}, bus_.address());
    const std::string window = first->waitForWindow();
    ASSERT_FALSE(window.empty()) << first->errors();
    ASSERT_TRUE(waitForRequest("apple"));
    ASSERT_TRUE(runUntil([&] { return frontWindow() == window; }));
    expectNoRequestFor("cherry");

    OtherProgram other;
    other.activate();
    auto second = program_.start({"banana", "split"}, bus_.address());
    EXPECT_EQ(0, second->waitForExit()) << second->errors();
    EXPECT_TRUE(waitForRequest("banana%20split"));
    // The running window comes to the front, keeps the handed words, and stays the only one. Weston 10 lets
    // no program bring its own window to the front (it has no activation protocol), so there it stays behind.
    if (!onWayland() || compositorOffers("xdg_activation_v1")) {
        EXPECT_TRUE(runUntil([&] { return frontWindow() == window; }));
    }
    expectNoRequestFor("cherry");
    EXPECT_EQ(std::vector<std::string>{window}, shownWindowsTitled("Wordlark"));
    EXPECT_TRUE(first->running());
}

// Only the first start loads the window part (and with it the web engine): a later one, with the module gone,
// still hands its word over.
TEST_F(WordlarkApplicationTest, ASecondStartHandsItsWordOverWithoutTheWindowPart)
{
    auto first = program_.start({"apple"}, bus_.address());
    ASSERT_FALSE(first->waitForWindow().empty()) << first->errors();
    ASSERT_TRUE(waitForRequest("apple"));
    ASSERT_TRUE(std::filesystem::remove(program_.windowPart()));
    auto second = program_.start({"pear"}, bus_.address());
    EXPECT_EQ(0, second->waitForExit()) << second->errors();
    EXPECT_TRUE(waitForRequest("pear"));
    EXPECT_EQ("", second->errors());
}

namespace {
std::string mappedFiles(pid_t pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    return std::string(std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>());
}
}

// A later start hands its line over with GIO alone: neither GTK nor the window part is mapped while it waits
// for the answer. The running start gets the arguments, the working folder and the launcher's startup id (which
// brings its window forward), prints to the later start's output, and chooses its exit code.
TEST_F(WordlarkApplicationTest, ASecondStartHandsItsLineOverWithoutGtkAndEndsWithTheRunningStartsAnswer)
{
    RunningStartStandIn running(bus_.address());
    auto second = program_.start({"banana", "split"}, bus_.address(), {{"DESKTOP_STARTUP_ID", "launcher-7_TIME42"}});
    ASSERT_TRUE(running.waitForLine()) << second->errors();
    EXPECT_EQ((std::vector<std::string>{program_.executable(), "banana", "split"}), running.line().arguments);
    EXPECT_EQ(program_.folder(), running.line().workingFolder);
    EXPECT_EQ("launcher-7_TIME42", running.line().startupId);
    const std::string mapped = mappedFiles(second->pid());
    ASSERT_NE(mapped.find("libgio-2.0.so"), std::string::npos) << mapped;
    for (const char* library : {"libgtk-3.so", "libgdk-3.so", "wordlark-ui.so"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library << " in\n" << mapped;
    running.answer(3, "said by the running start\n");
    EXPECT_EQ(3, second->waitForExit());
    EXPECT_EQ("said by the running start\n", second->output());
    EXPECT_EQ("", second->errors());
}

// A running start that ends before it answers (it was quitting) leaves the word to the later start, which then
// starts in its place: the word is shown, not lost.
TEST_F(WordlarkApplicationTest, ASecondStartWhoseRunningStartEndsWithoutAnsweringStartsInItsPlace)
{
    RunningStartStandIn running(bus_.address());
    auto second = program_.start({"pear"}, bus_.address());
    ASSERT_TRUE(running.waitForLine()) << second->errors();
    running.end();
    EXPECT_FALSE(second->waitForWindow().empty()) << second->errors();
    EXPECT_TRUE(waitForRequest("pear"));
    EXPECT_TRUE(second->running());
}

// Refused for another reason, the line is not silently dropped nor given to a second window: the start says so.
TEST_F(WordlarkApplicationTest, ASecondStartThatTheRunningStartRefusesSaysSoAndEndsWithCode1)
{
    RunningStartStandIn running(bus_.address());
    auto second = program_.start({"plum"}, bus_.address());
    ASSERT_TRUE(running.waitForLine()) << second->errors();
    running.refuse("org.freedesktop.DBus.Error.AccessDenied", "not now");
    EXPECT_EQ(1, second->waitForExit());
    const std::string errors = second->errors();
    EXPECT_NE(errors.find("動いている Wordlark にコマンドラインを渡せませんでした"), std::string::npos) << errors;
    EXPECT_NE(errors.find("not now"), std::string::npos) << errors;
    EXPECT_FALSE(requested("plum"));
}

TEST_F(WordlarkApplicationTest, AFirstStartWithoutItsWindowPartSaysSoInJapaneseAndEndsWithCode1)
{
    ASSERT_TRUE(std::filesystem::remove(program_.windowPart()));
    auto started = program_.start({"apple"}, bus_.address());
    EXPECT_EQ(1, started->waitForExit());
    const std::string errors = started->errors();
    EXPECT_NE(errors.find("wordlark-ui.so が見つかりません"), std::string::npos) << errors;
    EXPECT_NE(errors.find(program_.folder() + "/app/wordlark-ui.so"), std::string::npos) << errors;
    EXPECT_FALSE(requested("apple"));
}

TEST_F(WordlarkApplicationTest, SelectionLooksUpTheTextSelectedInAnotherProgram)
{
    if (onWayland() && !compositorOffers("zwp_primary_selection_device_manager_v1")
        && !compositorOffers("gtk_primary_selection_device_manager"))
        GTEST_SKIP() << "the compositor offers no primary selection (Weston 10 has none)";
    auto first = program_.start({}, bus_.address());
    const std::string window = first->waitForWindow();
    ASSERT_FALSE(window.empty()) << first->errors();
    // As a user does it: in another program, whose text is selected there (the word box, selected on
    // activation, would otherwise take the primary selection back).
    ASSERT_TRUE(runUntil([&] { return frontWindow() == window; }));
    OtherProgram other;
    other.activate();
    PrimarySelectionOwner selection("  hello world!  ");
    auto second = program_.start({"--selection"}, bus_.address());
    EXPECT_EQ(0, second->waitForExit()) << second->errors();
    EXPECT_TRUE(waitForRequest("hello%20world"));
}

TEST_F(WordlarkApplicationTest, WithoutASessionBusEveryStartRunsOnItsOwn)
{
    const std::string noBus; // the variable is removed
    auto first = program_.start({"apple"}, noBus);
    auto second = program_.start({"pear"}, noBus);
    EXPECT_FALSE(first->waitForWindow().empty()) << first->errors();
    EXPECT_FALSE(second->waitForWindow().empty()) << second->errors();
    EXPECT_TRUE(waitForRequest("apple"));
    EXPECT_TRUE(waitForRequest("pear"));
}

namespace {
// The program installed as cmake --install puts it into a prefix of its own.
class InstalledPrefix {
public:
    InstalledPrefix()
    {
        std::string pattern = std::string(g_get_tmp_dir()) + "/wordlark-prefix-XXXXXX";
        if (g_mkdtemp(pattern.data()))
            path_ = pattern;
        runCommand({CMAKE_COMMAND, "--install", WORDLARK_BUILD_DIR, "--prefix", path_});
    }
    ~InstalledPrefix()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
}

TEST(InstalledCopy, MakesTheUsersSettingsFromTheInstalledSampleAndFindsTheSampleScripts)
{
    TestServer server;
    InstalledPrefix prefix;
    // The installed sample, pointed at the test server, with a script that tells the server it ran.
    const std::string sample = "[Behavior]\nReadClipboard=0\n[Sites]\nNumSites=1\nSite0.Name=site\nSite0.URL="
        + server.url("/s?q=*") + "\nSite0.ScriptName=scripts/report.js\n";
    std::ofstream(prefix.file("share/wordlark/wordlark.ini"), std::ios::binary | std::ios::trunc) << sample;
    std::ofstream(prefix.file("share/wordlark/scripts/report.js")) << "new Image().src = '/script-ran';\n";
    std::unique_ptr<ProgramCopy> program = ProgramCopy::installed(prefix.file("bin/wordlark"));
    SessionBus bus;

    auto started = program->start({"apple"}, bus.address());
    const auto requested = [&](const std::string& path) {
        const std::vector<std::string> requests = server.requests();
        return std::find(requests.begin(), requests.end(), path) != requests.end();
    };
    EXPECT_TRUE(runUntil([&] { return requested("/s?q=apple"); }, 20000)) << started->errors();
    EXPECT_TRUE(runUntil([&] { return requested("/script-ran"); }, 20000));
    std::ifstream made(program->configHome() + "/wordlark/wordlark.ini", std::ios::binary);
    EXPECT_EQ(sample, std::string(std::istreambuf_iterator<char>(made), std::istreambuf_iterator<char>()));
    EXPECT_FALSE(std::filesystem::exists(prefix.file("bin/wordlark.ini")));
}
