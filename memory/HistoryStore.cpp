#include "memory/HistoryStore.h"

#include "memory/Sqlite.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cstdio>
#include <ctime>

namespace {
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS lookups(
  id INTEGER PRIMARY KEY,
  word TEXT NOT NULL,
  site TEXT NOT NULL,
  address TEXT NOT NULL,
  time INTEGER NOT NULL);
-- The word beside the text, so that one match finds either; rowid = lookups.id.
CREATE VIRTUAL TABLE IF NOT EXISTS pages USING fts5(word, text, tokenize = 'trigram');
)";

const char* const columns = "l.id, l.word, l.site, l.address, l.time";

// Valid UTF-8 of at most maxBytes, cut at a character's start.
std::string mended(const std::string& text, std::size_t maxBytes)
{
    g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(valid);
    if (result.size() > maxBytes) {
        std::size_t end = maxBytes;
        while (end > 0 && (static_cast<unsigned char>(result[end]) & 0xC0) == 0x80)
            --end;
        result.resize(end);
    }
    return result;
}

// A phrase of FTS5's query language that stands for the text itself, whatever it holds.
std::string ftsPhrase(const std::string& text)
{
    std::string phrase = "\"";
    for (const char c : text) {
        phrase += c;
        if (c == '"')
            phrase += '"';
    }
    return phrase + "\"";
}

std::string likePattern(const std::string& text)
{
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

LookUp lookUpFrom(const Sqlite::Statement& row)
{
    return LookUp{row.integer(0), LookUpRecord{row.text(1), row.text(2), row.text(3), row.integer(4)}};
}

void tell(const std::string& note)
{
    std::fprintf(stderr, "wordlark: %s\n", note.c_str());
}

std::string timeStamp()
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}
}

HistoryStore::HistoryStore(const std::string& path) : path_(path)
{
    open();
}

HistoryStore::~HistoryStore() = default;

std::string HistoryStore::defaultPath()
{
    g_autofree gchar* path = g_build_filename(g_get_user_data_dir(), "wordlark", "history.sqlite", nullptr);
    return path;
}

void HistoryStore::open()
{
    g_autofree gchar* folder = g_path_get_dirname(path_.c_str());
    g_mkdir_with_parents(folder, 0700);
    std::string why;
    try {
        if (tryOpen(path_, true))
            return;
    } catch (const Sqlite::Error& error) {
        // Another program holding the file longer than the busy timeout leaves its file alone.
        if (error.code() == SQLITE_BUSY || error.code() == SQLITE_LOCKED) {
            openInMemory(error.what());
            return;
        }
        why = error.what();
    }
    setAside(why);
}

bool HistoryStore::tryOpen(const std::string& path, bool create)
{
    readOnly_ = false;
    db_ = std::make_unique<Sqlite::Database>(path, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
    sqlite3_busy_timeout(db_->handle(), busyTimeoutMs);
    const std::int64_t version = db_->queryInteger("PRAGMA user_version");
    if (version > schemaVersion) {
        db_ = std::make_unique<Sqlite::Database>(path, SQLITE_OPEN_READONLY);
        sqlite3_busy_timeout(db_->handle(), busyTimeoutMs);
        readOnly_ = true;
        note_ = "履歴 " + path + " は新しい版の Wordlark のものです。読み取り専用で開きました。";
        tell(note_);
        return true;
    }
    db_->execute("PRAGMA journal_mode = WAL");
    // In WAL mode, NORMAL loses nothing when the program is killed, only on a power cut.
    db_->execute("PRAGMA synchronous = NORMAL");
    if (version < schemaVersion) {
        // Later versions migrate here, step by step from the version found.
        Sqlite::Transaction transaction(*db_);
        db_->execute(schema);
        db_->execute(("PRAGMA user_version = " + std::to_string(schemaVersion)).c_str());
        transaction.commit();
    }
    // Reads the schema and both tables' roots, where damage shows first.
    db_->queryInteger("SELECT count(*) FROM sqlite_master");
    db_->queryInteger("SELECT max(id) FROM lookups");
    db_->queryInteger("SELECT rowid FROM pages ORDER BY rowid DESC LIMIT 1");
    return true;
}

void HistoryStore::setAside(const std::string& why)
{
    db_.reset();
    std::string aside = path_ + ".damaged-" + timeStamp();
    // Never over an earlier file set aside in the same second.
    for (int n = 2; g_file_test(aside.c_str(), G_FILE_TEST_EXISTS); ++n)
        aside = path_ + ".damaged-" + timeStamp() + "-" + std::to_string(n);
    if (g_rename(path_.c_str(), aside.c_str()) != 0) {
        openInMemory(why);
        return;
    }
    // The journal belongs to the file set aside, never to the new one.
    for (const char* suffix : {"-wal", "-shm"})
        g_rename((path_ + suffix).c_str(), (aside + suffix).c_str());
    setAsidePath_ = aside;
    note_ = "履歴のファイルを開けなかったため " + aside + " に移し、新しく作りました（" + why + "）。";
    tell(note_);
    try {
        tryOpen(path_, true);
    } catch (const Sqlite::Error& error) {
        openInMemory(error.what());
    }
}

void HistoryStore::openInMemory(const std::string& why)
{
    note_ = "履歴 " + path_ + " を開けないため、この実行のあいだだけ覚えます（" + why + "）。";
    tell(note_);
    readOnly_ = false;
    inMemory_ = true;
    db_ = std::make_unique<Sqlite::Database>(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    db_->execute(schema);
}

template <typename Action> void HistoryStore::guarded(const char* what, Action&& action)
{
    try {
        action();
    } catch (const Sqlite::Error& error) {
        tell(std::string("履歴を") + what + "できませんでした（" + error.what() + "）。");
        if (error.isDamage() && !inMemory_)
            setAside(error.what());
    }
}

std::int64_t HistoryStore::record(const LookUpRecord& lookUp, const std::string& pageText)
{
    if (readOnly_)
        return 0;
    std::int64_t id = 0;
    guarded("記録", [&] {
        Sqlite::Transaction transaction(*db_);
        const std::string word = mended(lookUp.word, maxFieldBytes);
        Sqlite::Statement insert(*db_, "INSERT INTO lookups(word, site, address, time) VALUES(?, ?, ?, ?)");
        insert.bind(1, word)
            .bind(2, mended(lookUp.site, maxFieldBytes))
            .bind(3, mended(lookUp.address, maxFieldBytes))
            .bind(4, lookUp.time)
            .run();
        const std::int64_t newId = db_->lastInsertId();
        Sqlite::Statement text(*db_, "INSERT INTO pages(rowid, word, text) VALUES(?, ?, ?)");
        text.bind(1, newId).bind(2, word).bind(3, mended(pageText, maxPageTextBytes)).run();
        transaction.commit();
        id = newId;
    });
    return id;
}

std::vector<LookUp> HistoryStore::search(const std::string& fragment, std::size_t limit)
{
    std::vector<LookUp> found;
    const std::string text = mended(fragment, maxFieldBytes);
    const glong characters = g_utf8_strlen(text.c_str(), -1);
    std::string sql = std::string("SELECT ") + columns + " FROM lookups l";
    std::string parameter;
    if (characters >= 3) {
        // The trigram index finds substrings of three characters and more, in any script.
        // The index walks its matches newest first and stops at the limit.
        sql += " WHERE l.id IN (SELECT rowid FROM pages WHERE pages MATCH ?1 ORDER BY rowid DESC LIMIT ?2)";
        parameter = ftsPhrase(text);
    } else if (characters > 0) {
        // Too short for a trigram: a plain substring search.
        // Newest first through the look-ups, so that a common fragment stops the scan at the limit.
        sql += " CROSS JOIN pages p ON p.rowid = l.id WHERE l.word LIKE ?1 ESCAPE '\\' OR p.text LIKE ?1 ESCAPE '\\'";
        parameter = likePattern(text);
    }
    sql += " ORDER BY l.id DESC LIMIT ?2";
    guarded("検索", [&] {
        Sqlite::Statement query(*db_, sql);
        if (characters > 0)
            query.bind(1, parameter);
        query.bind(2, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
        while (query.step())
            found.push_back(lookUpFrom(query));
    });
    return found;
}

void HistoryStore::forEach(const std::function<void(const LookUp&)>& visit)
{
    guarded("読み出し", [&] {
        Sqlite::Statement query(*db_, std::string("SELECT ") + columns + " FROM lookups l ORDER BY l.id");
        while (query.step())
            visit(lookUpFrom(query));
    });
}

std::size_t HistoryStore::count()
{
    std::size_t result = 0;
    guarded("数えることが", [&] { result = static_cast<std::size_t>(db_->queryInteger("SELECT count(*) FROM lookups")); });
    return result;
}

void HistoryStore::remove(const std::vector<std::int64_t>& ids)
{
    if (readOnly_ || ids.empty())
        return;
    guarded("削除", [&] {
        Sqlite::Transaction transaction(*db_);
        Sqlite::Statement lookUp(*db_, "DELETE FROM lookups WHERE id = ?");
        Sqlite::Statement page(*db_, "DELETE FROM pages WHERE rowid = ?");
        for (const std::int64_t id : ids) {
            lookUp.bind(1, id).run();
            lookUp.reset();
            page.bind(1, id).run();
            page.reset();
        }
        transaction.commit();
    });
}

void HistoryStore::clear()
{
    if (readOnly_)
        return;
    guarded("消去", [&] {
        Sqlite::Transaction transaction(*db_);
        db_->execute("DELETE FROM lookups; DELETE FROM pages;");
        transaction.commit();
    });
    // What was cleared should not stay readable in free pages or the journal; another program reading the file
    // may keep this from happening now, which only postpones it.
    try {
        db_->execute("VACUUM");
        db_->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const Sqlite::Error&) {
    }
}
