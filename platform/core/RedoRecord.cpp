/*
 * Packs an in-place change into a self-checking record, and later judges whether a file is in a
 * state that change could have left. of() captures the file's identity, a digest of the untouched
 * start, and both versions of the rest; encode() and decode() carry these through bytes. applied()
 * keeps whatever stands before offset, so its result is the new file only for bytes that fits()
 * accepts.
 */
#include "platform/core/RedoRecord.h"

#include <glib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {
const std::string_view header = "wordlark redo 1\n";

std::string digestOf(std::string_view bytes)
{
    g_autofree gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
        bytes.size());
    return hex;
}

// One "name=number" line at the start of text; moves past it.
bool readNumber(std::string_view& text, std::string_view name, std::uint64_t& value)
{
    // Names must come in the order encode() writes them. A failure may leave text partly consumed,
    // so the caller has to give up then, as decode() does.
    if (text.substr(0, name.size()) != name || text.size() <= name.size() || text[name.size()] != '=')
        return false;
    text.remove_prefix(name.size() + 1);
    const std::size_t end = text.find('\n');
    if (end == 0 || end == std::string_view::npos || end > 20)
        return false;
    value = 0;
    for (const char c : text.substr(0, end)) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    text.remove_prefix(end + 1);
    return true;
}
} // namespace

// before and after must agree up to offset, since only the start of before is digested. An offset
// past the end of either makes substr throw std::out_of_range.
RedoRecord RedoRecord::of(const struct stat& file, std::string_view before, std::string_view after, std::size_t offset)
{
    RedoRecord record;
    record.device = file.st_dev;
    record.inode = file.st_ino;
    record.offset = offset;
    record.prefixDigest = digestOf(before.substr(0, offset));
    record.oldTail = before.substr(offset);
    record.newTail = after.substr(offset);
    return record;
}

// A text header and the two tails; the digest at the end tells a whole record from one cut short.
std::string RedoRecord::encode() const
{
    std::string text(header);
    text += "device=" + std::to_string(static_cast<std::uint64_t>(device)) + "\n";
    text += "inode=" + std::to_string(static_cast<std::uint64_t>(inode)) + "\n";
    text += "offset=" + std::to_string(offset) + "\n";
    text += "old=" + std::to_string(oldTail.size()) + "\n";
    text += "new=" + std::to_string(newTail.size()) + "\n";
    // The tails are raw bytes that may hold line breaks themselves, so the sizes above, not a
    // separator, tell where each one ends.
    text += "prefix=" + prefixDigest + "\n\n";
    text += oldTail;
    text += newTail;
    // The digest is taken before it is appended, so it covers the header and both tails but not
    // itself.
    text += digestOf(text) + "\n";
    return text;
}

std::optional<RedoRecord> RedoRecord::decode(std::string_view bytes)
{
    constexpr std::size_t digestLength = 64;
    // The length check also keeps the subtraction for body from wrapping below zero.
    if (bytes.size() < header.size() + digestLength + 1 || bytes.substr(0, header.size()) != header
        || bytes.back() != '\n')
        return std::nullopt;
    const std::string_view body = bytes.substr(0, bytes.size() - digestLength - 1);
    if (digestOf(body) != bytes.substr(body.size(), digestLength))
        return std::nullopt;
    std::string_view text = body.substr(header.size());
    std::uint64_t device = 0, inode = 0, offset = 0, oldSize = 0, newSize = 0;
    if (!readNumber(text, "device", device) || !readNumber(text, "inode", inode) || !readNumber(text, "offset", offset)
        || !readNumber(text, "old", oldSize) || !readNumber(text, "new", newSize)
        || text.substr(0, 7) != "prefix=" || text.size() < 7 + digestLength + 2
        || text.substr(7 + digestLength, 2) != "\n\n")
        return std::nullopt;
    RedoRecord record;
    record.prefixDigest = text.substr(7, digestLength);
    text.remove_prefix(7 + digestLength + 2);
    if (text.size() != oldSize + newSize)
        return std::nullopt;
    record.device = static_cast<dev_t>(device);
    record.inode = static_cast<ino_t>(inode);
    record.offset = static_cast<std::size_t>(offset);
    record.oldTail = text.substr(0, oldSize);
    record.newTail = text.substr(oldSize);
    return record;
}

bool RedoRecord::fits(const struct stat& file, std::string_view bytes) const
{
    if (file.st_dev != device || file.st_ino != inode || bytes.size() < offset)
        return false;
    const std::size_t size = bytes.size() - offset;
    // A write that grows the tail from 3 bytes to 5 can be met at 3, 4 or 5 bytes, but at no other
    // length.
    if (size < std::min(oldTail.size(), newTail.size()) || size > std::max(oldTail.size(), newTail.size()))
        return false;
    if (digestOf(bytes.substr(0, offset)) != prefixDigest)
        return false;
    for (std::size_t i = 0; i < size; ++i) {
        const char byte = bytes[offset + i];
        const bool isNew = i < newTail.size() && byte == newTail[i];
        // With old "ab" and new "xyz", "xb" fits as a half-done write, and so does "xb" followed
        // by a zero byte; "aq" does not, as q is in neither tail at that place.
        const bool isOld = i < oldTail.size() ? byte == oldTail[i] : byte == '\0';
        if (!isNew && !isOld)
            return false;
    }
    return true;
}
