#include "platform/core/IniFile.h"

#include "platform/core/Assert.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <climits>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names match regardless of ASCII case only, whatever the locale.
std::string asciiLower(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

struct Line {
    enum Kind { Other, SectionHeader, KeyValue };
    Kind kind = Other;
    std::size_t contentEnd = 0; // where the line's text ends, before its CR LF or LF
    std::size_t next = 0;       // where the next line starts
    std::string name;           // section or key name, trimmed
    std::size_t valueBegin = 0; // value bytes, trimmed
    std::size_t valueEnd = 0;
};

std::vector<Line> parseLines(const std::string& text)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    // An editor's UTF-8 byte-order mark is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        start = 3;
    while (start < text.size()) {
        Line line;
        const std::size_t lf = text.find('\n', start);
        line.next = lf == std::string::npos ? text.size() : lf + 1;
        line.contentEnd = lf == std::string::npos ? text.size() : lf;
        if (line.contentEnd > start && text[line.contentEnd - 1] == '\r')
            --line.contentEnd;

        std::size_t begin = start;
        std::size_t end = line.contentEnd;
        while (begin < end && isBlank(text[begin]))
            ++begin;
        while (end > begin && isBlank(text[end - 1]))
            --end;

        if (begin < end && text[begin] == '[') {
            const std::size_t close = text.rfind(']', end - 1);
            if (close != std::string::npos && close > begin) {
                std::size_t nameBegin = begin + 1;
                std::size_t nameEnd = close;
                while (nameBegin < nameEnd && isBlank(text[nameBegin]))
                    ++nameBegin;
                while (nameEnd > nameBegin && isBlank(text[nameEnd - 1]))
                    --nameEnd;
                line.kind = Line::SectionHeader;
                line.name = text.substr(nameBegin, nameEnd - nameBegin);
            }
        } else if (begin < end && text[begin] != ';') {
            const std::size_t equals = text.find('=', begin);
            if (equals != std::string::npos && equals < end) {
                std::size_t nameEnd = equals;
                while (nameEnd > begin && isBlank(text[nameEnd - 1]))
                    --nameEnd;
                std::size_t valueBegin = equals + 1;
                while (valueBegin < end && isBlank(text[valueBegin]))
                    ++valueBegin;
                if (nameEnd > begin) {
                    line.kind = Line::KeyValue;
                    line.name = text.substr(begin, nameEnd - begin);
                    line.valueBegin = valueBegin;
                    line.valueEnd = end;
                }
            }
        }
        lines.push_back(std::move(line));
        start = lines.back().next;
    }
    return lines;
}

// A value as a read gives it: without one pair of matching quotes around it, at most 2047 bytes.
std::string valueAsRead(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > IniFile::maxValueLength)
        value.resize(IniFile::maxValueLength);
    return value;
}

std::string trimmedValue(const std::string& value)
{
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    return value.substr(begin, end - begin);
}

enum class ReadResult { Read, Missing, Failed };

ReadResult readWholeFile(int fd, std::string& content)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return ReadResult::Read;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

ReadResult readFile(const std::string& path, std::string& content, struct stat* info = nullptr)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    ReadResult result = ReadResult::Read;
    if (info && ::fstat(fd, info) != 0)
        result = ReadResult::Failed;
    if (result == ReadResult::Read)
        result = readWholeFile(fd, content);
    ::close(fd);
    return result;
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The file a write must replace: a symbolic link is followed to its target, so the link itself stays.
bool resolveLinks(const std::string& path, std::string& target)
{
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0)
            return false;
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        if (link.empty())
            return false;
        target = link.front() == '/' ? link : directoryOf(target) + "/" + link;
    }
    return false;
}

// The text with section/key set to value: the key's value replaced in place, or the key added after the last key of
// its section, or the section added at the end. Every other byte stays.
std::string withValue(const std::string& text, const std::string& section, const std::string& key,
    const std::string& value)
{
    const std::vector<Line> lines = parseLines(text);
    const std::size_t lf = text.find('\n');
    const std::string lineEnd = lf != std::string::npos && lf > 0 && text[lf - 1] == '\r' ? "\r\n" : "\n";
    const std::string lowerSection = asciiLower(section);
    const std::string lowerKey = asciiLower(key);

    std::size_t header = 0;
    while (header < lines.size()
        && !(lines[header].kind == Line::SectionHeader && asciiLower(lines[header].name) == lowerSection))
        ++header;

    if (header == lines.size()) {
        std::string result = text;
        if (!result.empty()) {
            if (result.back() != '\n')
                result += lineEnd;
            result += lineEnd;
        }
        return result + "[" + section + "]" + lineEnd + key + "=" + value + lineEnd;
    }

    std::size_t last = header;
    for (std::size_t i = header + 1; i < lines.size() && lines[i].kind != Line::SectionHeader; ++i) {
        if (lines[i].kind != Line::KeyValue)
            continue;
        if (asciiLower(lines[i].name) == lowerKey) {
            std::string result = text;
            result.replace(lines[i].valueBegin, lines[i].valueEnd - lines[i].valueBegin, value);
            return result;
        }
        last = i;
    }
    std::string result = text;
    if (lines[last].next == lines[last].contentEnd) // the file's last line, with no line end
        result.insert(lines[last].next, lineEnd + key + "=" + value);
    else
        result.insert(lines[last].next, key + "=" + value + lineEnd);
    return result;
}

bool writeAll(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Holds an advisory lock on the folder of the settings file. The file itself is no stable thing to lock: every
// write replaces it with a new inode, so a second writer could lock the old one.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_;
};

// The integer forms of the settings file: optional leading spaces and sign, then decimal digits, or hexadecimal
// digits after "$", "x", "X", "0x" or "0X" as a 32-bit pattern. False when the text is none of these.
bool parseIniInteger(const std::string& text, std::int32_t& value)
{
    std::string s = text;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.replace(0, 2, "$");
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == s.size())
        return false;
    std::uint64_t magnitude = 0;
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < s.size(); ++i) {
        const int digit = hex ? g_ascii_xdigit_value(s[i]) : g_ascii_digit_value(s[i]);
        if (digit < 0)
            return false;
        magnitude = magnitude * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        if (magnitude > limit)
            return false;
    }
    std::uint32_t pattern = static_cast<std::uint32_t>(magnitude);
    if (negative)
        pattern = 0u - pattern;
    value = static_cast<std::int32_t>(pattern);
    return true;
}

} // namespace

IniFile::IniFile(const std::string& path) : path_(path) {}

// Every write has reached the disk when it returned; nothing is left to flush.
IniFile::~IniFile() = default;

void IniFile::loadSnapshot() const
{
    std::string text;
    // A missing or unreadable file reads as empty: every key takes its default.
    if (readFile(path_, text) != ReadResult::Read)
        text.clear();
    snapshot_.clear();
    Section* current = nullptr;
    for (const Line& line : parseLines(text)) {
        if (line.kind == Line::SectionHeader) {
            // Of a repeated section only the first one is read, as the original platform did.
            const auto inserted = snapshot_.emplace(asciiLower(line.name), Section());
            current = inserted.second ? &inserted.first->second : nullptr;
        } else if (line.kind == Line::KeyValue && current) {
            current->emplace(asciiLower(line.name),
                valueAsRead(text.substr(line.valueBegin, line.valueEnd - line.valueBegin)));
        }
    }
    loaded_ = true;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    if (!loaded_)
        loadSnapshot();
    const auto foundSection = snapshot_.find(asciiLower(section));
    if (foundSection == snapshot_.end())
        return def;
    const auto foundKey = foundSection->second.find(asciiLower(key));
    return foundKey == foundSection->second.end() ? def : foundKey->second;
}

std::int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const
{
    std::int32_t value = 0;
    return parseIniInteger(ReadString(section, key, ""), value) ? value : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::string IniFile::writeFailure() const { return path_ + " に書き込めません"; }

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A line break or a stray "=" / "]" would change the file's structure, not just this value.
    WL_ASSERT(section.find_first_of("\r\n]") == std::string::npos);
    WL_ASSERT(key.find_first_of("\r\n=") == std::string::npos);
    WL_ASSERT(value.find_first_of("\r\n") == std::string::npos);

    std::string target;
    if (!resolveLinks(path_, target))
        throw EIniFileException(writeFailure());
    const std::string folder = directoryOf(target);
    const FolderLock lock(folder);
    if (!lock.held())
        throw EIniFileException(writeFailure());

    // Read the file as it is now, under the lock, so that edits made since the start (by hand or by another copy of
    // the program) are kept.
    std::string text;
    struct stat info {};
    const ReadResult read = readFile(target, text, &info);
    if (read == ReadResult::Failed)
        throw EIniFileException(writeFailure());
    const bool exists = read == ReadResult::Read;
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw EIniFileException(writeFailure()); // replacing a read-only file by rename would defeat its protection

    const std::string updated = withValue(text, section, key, value);

    const std::size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "/." + base + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EIniFileException(writeFailure());
    bool written = writeAll(fd, updated);
    if (written && exists) {
        // Owner first: a change of owner may clear mode bits that the chmod then restores.
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
            static_cast<void>(::fchown(fd, info.st_uid, info.st_gid)); // keeps the owner where we may
        written = ::fchmod(fd, info.st_mode & 07777) == 0;
    }
    written = written && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    written = written && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        ::unlink(temporary.c_str());
        throw EIniFileException(writeFailure());
    }
    static_cast<void>(::fsync(lock.fd())); // makes the rename itself durable

    if (loaded_)
        snapshot_[asciiLower(section)][asciiLower(key)] = valueAsRead(trimmedValue(value));
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}
