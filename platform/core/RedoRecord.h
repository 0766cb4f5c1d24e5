#pragma once
// A change of a file that is written in place, kept on disk until the change is whole: a write cut short by a
// kill or a power loss is finished from it by the next read or write, so the file is the old one or the new one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

struct RedoRecord {
    dev_t device = 0;       // the file it belongs to
    ino_t inode = 0;
    std::size_t offset = 0; // where the change starts; the bytes before it are never written
    std::string prefixDigest; // of those bytes, so that a record of another state of the file does not fit
    std::string oldTail;    // the file from offset on, before and after the change
    std::string newTail;

    static RedoRecord of(const struct stat& file, std::string_view before, std::string_view after, std::size_t offset);

    std::string encode() const;
    // Nothing when the bytes are not a whole record (cut short while it was written) or not one at all.
    static std::optional<RedoRecord> decode(std::string_view bytes);

    // Whether bytes are what the write makes of this file at some moment, or at a power loss: the same start,
    // then at every place the old byte, the new one, or (past the old end) a zero. A file that someone else
    // changed since does not fit, and their change wins.
    bool fits(const struct stat& file, std::string_view bytes) const;
    std::string applied(std::string_view bytes) const { return std::string(bytes.substr(0, offset)) + newTail; }
    std::size_t newSize() const { return offset + newTail.size(); }
};
