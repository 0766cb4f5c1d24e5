#pragma once
// Copies of result pages kept for reading offline: one file per site and word in a folder of the user's cache,
// within a size limit, the oldest going first. A copy appears whole or not at all.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class OfflineCopies {
public:
    struct Copy {
        std::string path;
        // Seconds since the epoch.
        std::int64_t savedTime = 0;
    };

    // limitBytes: the most all copies together may take; 0 keeps none.
    OfflineCopies(const std::string& folder, std::uint64_t limitBytes);

    // $XDG_CACHE_HOME/wordlark/offline
    static std::string defaultFolder();

    std::optional<Copy> find(const std::string& site, const std::string& word) const;
    // Writes the copy beside its place and renames it there, then trims the folder to the limit. May run on a
    // worker thread; a clear() meanwhile wins. False when nothing was kept.
    bool save(const std::string& site, const std::string& word, const std::string& bytes);
    void remove(const std::string& site, const std::string& word);
    void clear();

    void setLimit(std::uint64_t limitBytes) { limitBytes_ = limitBytes; }
    std::uint64_t totalBytes() const;
    const std::string& folder() const { return folder_; }

    // The file name of a site's copy for a word: a digest, so that no word can name another place.
    static std::string fileNameOf(const std::string& site, const std::string& word);

private:
    void trim(const std::string& kept);

    std::string folder_;
    std::atomic<std::uint64_t> limitBytes_;
    std::atomic<unsigned> generation_{0};
};
