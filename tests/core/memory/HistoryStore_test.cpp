/*
 * Exercises HistoryStore against real SQLite files in a temporary folder, from recording and
 * searching to deletion, recovery and export. The tests share one fixture, which supplies the
 * file's path and four sample look-ups with rising times, so expected lists read newest first.
 * Where the store's own answer would not prove enough, a test reads the file through a second
 * SQLite connection or as raw bytes. Two tests put the writers in child processes, because
 * contention between programs and a sudden kill cannot be shown within one.
 */
#include "memory/HistoryStore.h"
#include "memory/HistoryExport.h"

#include "core/CoreTestSupport.h"

#include <sqlite3.h>

#include <csignal>
#include <thread>

namespace {
// The file read as another program would, outside the store.
class RawDatabase {
public:
    // Without SQLITE_OPEN_CREATE a missing file is not made anew: the open fails and text() then
    // answers "(error)".
    explicit RawDatabase(const std::string& path) { sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr); }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    std::string text(const std::string& sql)
    {
        sqlite3_stmt* stmt = nullptr;
        std::string result = "(error)";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // Finalizing frees the text that sqlite3_column_text pointed to, so it has to be copied
        // into result first. After a failed prepare stmt is null, which finalize accepts.
        sqlite3_finalize(stmt);
        return result;
    }

private:
    sqlite3* db_ = nullptr;
};

// Keeps the order of the search, so one comparison checks both which look-ups were found and how
// they were sorted.
std::vector<std::string> words(const std::vector<LookUp>& lookUps)
{
    std::vector<std::string> result;
    for (const LookUp& lookUp : lookUps)
        result.push_back(lookUp.record.word);
    return result;
}

class HistoryStoreTest : public testing::Test {
protected:
    std::string path() const { return folder_.file("data/wordlark/history.sqlite"); }

    // Four look-ups, oldest first: cat, 猫, 犬, dog.
    void recordSamples(HistoryStore& store)
    {
        // Both English pages contain "domesticated" and both Japanese ones 飼われ, so a search for
        // either must give two look-ups in order of time.
        store.record({"cat", "English", "http://127.0.0.1/en?q=cat", 1000}, "A small domesticated carnivorous mammal.");
        store.record({"猫", "国語", "http://127.0.0.1/ja?q=%E7%8C%AB", 2000}, "ネコ目ネコ科の動物。家で飼われる。");
        store.record({"犬", "国語", "http://127.0.0.1/ja?q=%E7%8A%AC", 3000}, "イヌ科の哺乳類。人に飼われる。");
        store.record({"dog", "English", "http://127.0.0.1/en?q=dog", 4000}, "A domesticated descendant of the wolf.");
    }

    TempFolder folder_;
};
}

TEST_F(HistoryStoreTest, FindsLookUpsByAnyPartOfTheirWordOrPageTextNewestFirst)
{
    HistoryStore store(path());
    EXPECT_EQ("", store.note());
    recordSamples(store);

    // Fragments of one or two characters must work like longer ones, whatever their case. "d"
    // finds cat only through "domesticated" in its page, and "wo" finds dog only through "wolf".
    const struct {
        std::string fragment;
        std::vector<std::string> words;
    } cases[] = {
        {"", {"dog", "犬", "猫", "cat"}},
        {"d", {"dog", "cat"}},
        {"wo", {"dog"}},
        {"DOMEST", {"dog", "cat"}},
        {"mammal.", {"cat"}},
        {"猫", {"猫"}},
        {"飼", {"犬", "猫"}},
        {"家で", {"猫"}},
        {"飼われ", {"犬", "猫"}},
        {"ネコ科の動物", {"猫"}},
        {"not there", {}},
        // Characters that mean something to LIKE or to the full-text query language are only themselves.
        {"%", {}},
        {"_", {}},
        {"a\"b", {}},
        {"cat OR dog", {}},
        {"'; DROP TABLE lookups; --", {}},
        {"wolf\"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.words, words(store.search(c.fragment))) << "fragment: " << c.fragment;

    EXPECT_EQ((std::vector<std::string>{"dog", "犬"}), words(store.search("", 2)));
    // The limit applies after sorting: 犬 (3000) and 猫 (2000) both match, and the one kept must be
    // the newer.
    const std::vector<LookUp> found = store.search("飼われ", 1);
    ASSERT_EQ(1u, found.size());
    const LookUpRecord expected{"犬", "国語", "http://127.0.0.1/ja?q=%E7%8A%AC", 3000};
    EXPECT_EQ(expected.word + expected.site + expected.address,
        found[0].record.word + found[0].record.site + found[0].record.address);
    EXPECT_EQ(3000, found[0].record.time);
    EXPECT_EQ(4u, store.count());
}

TEST_F(HistoryStoreTest, KeepsItsLookUpsInAVersionedWriteAheadLoggedFile)
{
    {
        // The inner scope closes this store, so the one below can know the look-ups only from the
        // file.
        HistoryStore store(path());
        recordSamples(store);
    }
    HistoryStore again(path());
    EXPECT_EQ((std::vector<std::string>{"dog", "犬", "猫", "cat"}), words(again.search("")));
    EXPECT_EQ((std::vector<std::string>{"猫"}), words(again.search("ネコ科")));
    RawDatabase raw(path());
    // SQLite records write-ahead logging in the database file itself, so a separate connection
    // reports it too.
    EXPECT_EQ("wal", raw.text("PRAGMA journal_mode"));
    EXPECT_EQ(std::to_string(HistoryStore::schemaVersion), raw.text("PRAGMA user_version"));
}

TEST_F(HistoryStoreTest, DeletedAndClearedLookUpsAreGoneWithTheirTextAndTheFileKeepsNoneOfIt)
{
    HistoryStore store(path());
    recordSamples(store);
    const std::vector<LookUp> english = store.search("domesticated");
    ASSERT_EQ(2u, english.size());
    store.remove({english[0].id, english[1].id});
    EXPECT_EQ((std::vector<std::string>{"犬", "猫"}), words(store.search("")));
    // The remaining Japanese samples contain no Latin d, so a hit for either fragment could only
    // come from leftovers of the deleted pages.
    EXPECT_TRUE(store.search("domesticated").empty());
    EXPECT_TRUE(store.search("d").empty());

    store.clear();
    EXPECT_EQ(0u, store.count());
    EXPECT_TRUE(store.search("飼").empty());
    // The store is still open, so no checkpoint on closing has tidied up yet. Deleted text could
    // linger in the main file or in the write-ahead log, hence both are searched.
    const std::string onDisk = readBytes(path()) + readBytes(path() + "-wal");
    EXPECT_EQ(std::string::npos, onDisk.find("ネコ科")) << "the cleared text stays readable in the file";
    // record gives a positive id when it has stored the look-up and 0 when it has not.
    EXPECT_GT(store.record({"again", "English", "http://127.0.0.1/", 5000}, "after clearing"), 0);
    EXPECT_EQ((std::vector<std::string>{"again"}), words(store.search("clearing")));
}

TEST_F(HistoryStoreTest, AFileOfANewerVersionIsOpenedReadOnlyAndNeverChanged)
{
    {
        HistoryStore store(path());
        recordSamples(store);
    }
    // The temporary connection closes at the end of this statement, which moves the new version
    // number from the log into the main file before its bytes are read below.
    RawDatabase(path()).text("PRAGMA user_version = " + std::to_string(HistoryStore::schemaVersion + 1));
    const std::string before = readBytes(path());

    {
        HistoryStore store(path());
        EXPECT_TRUE(store.readOnly());
        EXPECT_NE(std::string::npos, store.note().find("読み取り専用")) << store.note();
        EXPECT_EQ((std::vector<std::string>{"猫"}), words(store.search("ネコ科")));
        EXPECT_EQ(0, store.record({"new", "English", "http://127.0.0.1/", 5000}, "text"));
        // The id is that of an existing look-up, so a count that stays at four shows the removal
        // was refused, not that it missed.
        store.remove({store.search("")[0].id});
        store.clear();
        EXPECT_EQ(4u, store.count());
    }
    // Compared only after the store has closed, so that a write made on closing would show as
    // well.
    EXPECT_EQ(before, readBytes(path()));
}

TEST_F(HistoryStoreTest, ADamagedOrUnopenableFileIsSetAsideAndANewOneMade)
{
    const struct {
        const char* what;
        std::function<void(const std::string& path)> damage;
    } cases[] = {
        {"not a database", [](const std::string& path) { writeBytes(path, "これはデータベースではない\n"); }},
        {"pages overwritten",
            [](const std::string& path) {
                {
                    HistoryStore store(path);
                    store.record({"cat", "English", "http://127.0.0.1/", 1000}, "text");
                }
                std::string bytes = readBytes(path);
                ASSERT_GT(bytes.size(), 200u);
                // The first 100 bytes are SQLite's file header. Keeping them leaves a file that
                // still looks like a database at its start, while the schema and all content after
                // it are ruined.
                std::fill(bytes.begin() + 100, bytes.end(), '\x5a');
                writeBytes(path, bytes);
            }},
        {"a folder", [](const std::string& path) { std::filesystem::create_directories(path + "/inside"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, without the file set aside or the log of the case
        // before.
        std::filesystem::remove_all(folder_.file("data"));
        std::filesystem::create_directories(folder_.file("data/wordlark"));
        c.damage(path());
        const bool wasFile = std::filesystem::is_regular_file(path());
        const std::string damaged = wasFile ? readBytes(path()) : "";

        HistoryStore store(path());
        EXPECT_FALSE(store.readOnly());
        EXPECT_NE("", store.note());
        ASSERT_NE("", store.setAsidePath());
        EXPECT_TRUE(std::filesystem::exists(store.setAsidePath()));
        if (wasFile) {
            EXPECT_EQ(damaged, readBytes(store.setAsidePath()));
        }
        EXPECT_GT(store.record({"word", "English", "http://127.0.0.1/", 1000}, "a page"), 0);
        EXPECT_EQ((std::vector<std::string>{"word"}), words(store.search("page")));
        // Reads the original path, which must now hold a sound new database and not the damaged
        // file.
        EXPECT_EQ("ok", RawDatabase(path()).text("PRAGMA integrity_check"));
    }
}

TEST_F(HistoryStoreTest, OversizedOrInvalidTextIsMendedAndCutNeverRefused)
{
    HistoryStore store(path());
    std::string page;
    while (page.size() < 3 * HistoryStore::maxPageTextBytes)
        page += "あいう";
    // Each character takes 3 bytes, so offset 10 falls inside the fourth one: the insertion adds
    // two invalid bytes and also tears a valid character apart.
    page.insert(10, "\xff\xfe");
    // The literal is split because "\xffc" would be read as one hex escape that swallows the c.
    ASSERT_GT(store.record({"ab\xff" "c", "English", std::string(10000, 'x'), 1000}, page), 0);

    EXPECT_EQ((std::vector<std::string>{"ab\uFFFDc"}), words(store.search("あいう")));
    RawDatabase raw(path());
    const std::string stored = raw.text("SELECT text FROM pages");
    EXPECT_LE(stored.size(), HistoryStore::maxPageTextBytes);
    // A cut that respects character borders gives up at most 3 bytes, since a UTF-8 character has
    // at most 4. Anything shorter would mean that more text was lost than needed.
    EXPECT_GT(stored.size(), HistoryStore::maxPageTextBytes - 4);
    EXPECT_TRUE(g_utf8_validate(stored.data(), static_cast<gssize>(stored.size()), nullptr));
    EXPECT_LE(raw.text("SELECT address FROM lookups").size(), HistoryStore::maxFieldBytes);
}

// The database is made beforehand, so the two children compete only as writers and not over
// creating the file.
TEST_F(HistoryStoreTest, TwoProgramsWritingAtOnceBothKeepEveryLookUp)
{
    { HistoryStore make(path()); }
    constexpr int each = 200;
    // site is captured by value because the inner function runs after this call has returned. Each
    // child opens its own store, as an SQLite connection must not be carried across a fork.
    const auto writer = [&](const char* site) {
        return [&, site](int) {
            HistoryStore store(path());
            for (int i = 0; i < each; ++i)
                if (store.record({"word" + std::to_string(i), site, "http://127.0.0.1/", i}, "page text") == 0)
                    return 1;
            return 0;
        };
    };
    int codes[2] = {-1, -1};
    // runInChild returns the child's exit code and so waits for it; the extra thread lets both
    // children run at once.
    std::thread first([&] { codes[0] = runInChild(writer("first")); });
    codes[1] = runInChild(writer("second"));
    first.join();
    EXPECT_EQ(0, codes[0]);
    EXPECT_EQ(0, codes[1]);
    HistoryStore store(path());
    EXPECT_EQ(std::size_t{2 * each}, store.count());
}

TEST_F(HistoryStoreTest, AKillAtAnyMomentLeavesASoundFileMissingAtMostTheLookUpInFlight)
{
    { HistoryStore make(path()); }
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        HistoryStore store(path());
        const std::string page(4000, 'p');
        // Runs until killed. A number is reported only after record has succeeded, so each number
        // the parent reads stands for a stored look-up.
        for (int i = 1;; ++i)
            if (store.record({"word" + std::to_string(i), "English", "http://127.0.0.1/", i}, page) > 0)
                writeToFd(pipeFds[1], std::to_string(i) + "\n");
    }
    ::close(pipeFds[1]);
    FILE* reports = ::fdopen(pipeFds[0], "r");
    int written = 0;
    char line[32];
    // The child goes on writing after report 300, so the kill can land anywhere in a write. If the
    // child ends early, fgets meets the end of the pipe and the assertion below fails instead of
    // hanging.
    while (written < 300 && std::fgets(line, sizeof line, reports))
        written = std::atoi(line);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    std::fclose(reports);
    ASSERT_GE(written, 300);

    // This is the first connection after the kill, so SQLite's recovery from the log happens here.
    EXPECT_EQ("ok", RawDatabase(path()).text("PRAGMA integrity_check"));
    HistoryStore store(path());
    EXPECT_EQ("", store.note());
    // At least, not exactly: the child may have stored more than the parent had read when it was
    // killed.
    EXPECT_GE(store.count(), static_cast<std::size_t>(written));
}

TEST_F(HistoryStoreTest, ExportedAsOneLineOfFourTabSeparatedFieldsPerLookUpOldestFirst)
{
    // The export writes local time, so the zone is fixed: 1798279200 is 10:00 in UTC, and the
    // second time is 3600 seconds later.
    g_setenv("TZ", "UTC", TRUE);
    HistoryStore store(path());
    store.record({"cat", "English", "http://127.0.0.1/en?q=cat", 1798279200}, "page");
    // A tab or line break inside a word would split its field or row, so each must come out as a
    // space.
    store.record({"two\tword\nbox", "国語", "http://127.0.0.1/ja", 1798282800}, "page");
    EXPECT_EQ("cat\tEnglish\thttp://127.0.0.1/en?q=cat\t2026-12-26 10:00\n"
              "two word box\t国語\thttp://127.0.0.1/ja\t2026-12-26 11:00\n",
        historyAsTsv(store));
}
