#pragma once
// The history of look-ups: word, site, time, address and the page's visible text, kept in an SQLite file so that
// look-ups can be found again by a part of their word or of what their page said.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Sqlite {
class Database;
}

struct LookUpRecord {
    std::string word;
    std::string site;
    std::string address;
    // Seconds since the epoch.
    std::int64_t time = 0;
};

struct LookUp {
    std::int64_t id = 0;
    LookUpRecord record;

    bool operator==(const LookUp&) const = default;
};

class HistoryStore {
public:
    // Opens the file at path, making it and its folder when missing. Never fails: a file that cannot be opened
    // or is damaged is renamed aside and a new one made; a file of a newer version is opened read-only; when
    // not even a new file can be made, the history lives in memory. Each of these leaves a one-line note.
    explicit HistoryStore(const std::string& path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // $XDG_DATA_HOME/wordlark/history.sqlite
    static std::string defaultPath();

    // Records a look-up with its page's text (invalid UTF-8 mended, cut to maxPageTextBytes); its id, or 0 when
    // the history is read-only or could not be written.
    std::int64_t record(const LookUpRecord& lookUp, const std::string& pageText);
    // The look-ups whose word or page text contain fragment (case-insensitively; all for an empty fragment),
    // newest first, at most limit of them (0: no limit).
    std::vector<LookUp> search(const std::string& fragment, std::size_t limit = 0);
    // Every look-up, oldest first, handed to visit one at a time.
    void forEach(const std::function<void(const LookUp&)>& visit);
    std::size_t count();
    void remove(const std::vector<std::int64_t>& ids);
    void clear();

    bool readOnly() const { return readOnly_; }
    // Why the history is not the file it should be (set aside, newer, in memory); empty when all is well.
    const std::string& note() const { return note_; }
    // The file a damaged history was renamed to; empty when none was.
    const std::string& setAsidePath() const { return setAsidePath_; }

    static constexpr int schemaVersion = 1;
    static constexpr std::size_t maxPageTextBytes = 32 * 1024;
    static constexpr std::size_t maxFieldBytes = 2 * 1024;
    // How long a writer waits for another program's write before giving up on a record.
    static constexpr int busyTimeoutMs = 5000;

private:
    void open();
    bool tryOpen(const std::string& path, bool create);
    void setAside(const std::string& why);
    void openInMemory(const std::string& why);
    // Runs action; damage found on the way sets the file aside and opens a new one.
    template <typename Action> void guarded(const char* what, Action&& action);

    std::string path_;
    std::unique_ptr<Sqlite::Database> db_;
    bool readOnly_ = false;
    bool inMemory_ = false;
    std::string note_;
    std::string setAsidePath_;
};
