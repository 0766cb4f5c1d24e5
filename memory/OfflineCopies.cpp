/*
 * Stores each page under a name computed from site and word, so that finding, replacing and
 * removing need no index. A save writes a part file in the same folder, renames it over the target
 * and then trims older copies by modification time. The generation count links clear() with a save
 * on another thread: the save notes it at the start and gives up its part if it has changed before
 * the rename. The folder itself is the only record of what is kept, so sizes and ages are read
 * from it each time.
 */
#include "memory/OfflineCopies.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {
constexpr const char* copySuffix = ".mhtml";
constexpr const char* partPrefix = ".part-";
// A part file this old belongs to a write that was cut short.
constexpr auto abandonedPartAge = std::chrono::minutes(10);
}

OfflineCopies::OfflineCopies(const std::string& folder, std::uint64_t limitBytes)
    : folder_(folder), limitBytes_(limitBytes)
{
}

std::string OfflineCopies::defaultFolder()
{
    g_autofree gchar* path = g_build_filename(g_get_user_cache_dir(), "wordlark", "offline", nullptr);
    return path;
}

std::string OfflineCopies::fileNameOf(const std::string& site, const std::string& word)
{
    // The zero byte keeps the two parts distinct: "ab" with "c" and "a" with "bc" would otherwise
    // share a file.
    const std::string key = site + '\0' + word;
    g_autofree gchar* digest = g_compute_checksum_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(key.data()), key.size());
    return std::string(digest) + copySuffix;
}

std::optional<OfflineCopies::Copy> OfflineCopies::find(const std::string& site, const std::string& word) const
{
    const std::string path = (fs::path(folder_) / fileNameOf(site, word)).string();
    GStatBuf status;
    if (g_stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Renaming leaves the modification time alone, so this is when the copy's bytes were written.
    return Copy{path, std::int64_t(status.st_mtime)};
}

bool OfflineCopies::save(const std::string& site, const std::string& word, const std::string& bytes)
{
    // Read before any work, so that a clear() at any later point up to the check below is noticed.
    const unsigned generation = generation_;
    if (bytes.empty() || bytes.size() > limitBytes_)
        return false;
    if (g_mkdir_with_parents(folder_.c_str(), 0700) != 0)
        return false;
    const std::string name = fileNameOf(site, word);
    // The random ending comes after the suffix, so the extension is not .mhtml and clear() and
    // totalBytes() pass over part files. Being in the same folder lets the rename replace the
    // target in one step.
    std::string part = (fs::path(folder_) / (partPrefix + name + "-XXXXXX")).string();
    const int fd = g_mkstemp_full(part.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = true;
    for (std::size_t done = 0; written && done < bytes.size();) {
        // A write may take fewer bytes than asked, so the loop goes on from what was done.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        written = n > 0;
        done += written ? std::size_t(n) : 0;
    }
    // The close comes first in the condition, so the descriptor is released even after a failed
    // write; an error it reports also counts as a failure.
    written = ::close(fd) == 0 && written;
    const std::string target = (fs::path(folder_) / name).string();
    if (!written || generation != generation_ || g_rename(part.c_str(), target.c_str()) != 0) {
        g_unlink(part.c_str());
        return false;
    }
    trim(name);
    return true;
}

void OfflineCopies::remove(const std::string& site, const std::string& word)
{
    g_unlink((fs::path(folder_) / fileNameOf(site, word)).c_str());
}

void OfflineCopies::clear()
{
    // Raised before the deleting starts, so that a save still writing its part finds the count
    // changed.
    ++generation_;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error))
        if (entry.path().extension() == copySuffix)
            fs::remove(entry.path(), error);
}

std::uint64_t OfflineCopies::totalBytes() const
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error))
        if (entry.path().extension() == copySuffix)
            total += entry.file_size(error);
    return total;
}

void OfflineCopies::trim(const std::string& kept)
{
    struct Entry {
        fs::path path;
        fs::file_time_type time;
        std::uint64_t size;
    };
    std::vector<Entry> copies;
    std::uint64_t total = 0;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        const auto time = entry.last_write_time(error);
        if (error)
            continue;
        if (name.starts_with(partPrefix)) {
            // A younger part may belong to a save still running on another thread, so it is left
            // alone.
            if (now - time > abandonedPartAge)
                fs::remove(entry.path(), error);
        } else if (entry.path().extension() == copySuffix) {
            const std::uint64_t size = entry.file_size(error);
            copies.push_back({entry.path(), time, size});
            total += size;
        }
    }
    std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
    for (const Entry& copy : copies) {
        if (total <= limitBytes_)
            break;
        // The copy just saved stays even if its time does not make it the newest.
        if (copy.path.filename() == kept)
            continue;
        // Only a copy really removed lowers the total. With a limit of 100 and copies of 40, 40
        // and 30, oldest first, removing one brings 110 down to 70 and the loop ends.
        if (fs::remove(copy.path, error))
            total -= copy.size;
    }
}
