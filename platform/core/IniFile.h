#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

// A settings write that could not be made; the message names the file.
class EIniFileException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI settings file. Reads answer from the file as it was first read; each write changes one key on disk at once
// and keeps every other byte of the file (a value written into the file in place may be padded with blanks, which
// reads trim). A write cut short by a kill or a power loss is finished by the next read or write.
//
// Text rules: "[Section]" header lines, "Key=Value" lines, lines starting with ";" are comments; section and key names
// match regardless of ASCII letter case; white space around names and values is ignored, and one pair of matching
// quotes around a value is dropped; CR LF, LF or a lone CR ends a line. Of a repeated section or key the first one
// counts. UTF-16 (LE or BE) with a byte-order mark reads as its text and is written in UTF-16; any other file is
// taken as bytes. A file that is not a regular file, or cannot be read, reads as empty, with a line on stderr.
class IniFile {
public:
    // Records the path only; nothing is opened or created.
    explicit IniFile(const std::string& path);
    ~IniFile();

    const std::string& fileName() const { return path_; }

    // The value's text (at most 2047 bytes, UTF-8 cut at a character's end), or def when the file, section or key is
    // missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or hexadecimal after "$", "x", "X", "0x", "0X" as a 32-bit pattern; anything else gives def.
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;

    // Throw EIniFileException("<path> に書き込めません", then a line with the cause) and leave the file as it was when
    // the write fails, or when a read could never find the name again (an empty key, a key starting with ";" or
    // "[", a name with blanks at either end).
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // The longest value text that a read gives.
    static constexpr std::size_t maxValueLength = 2047;

private:
    using Section = std::unordered_map<std::string, std::string>; // lower-case key name -> value as read
    using Snapshot = std::unordered_map<std::string, Section>;   // lower-case section name -> its keys

    void loadSnapshot() const;
    std::string writeFailure() const;

    std::string path_;
    mutable bool loaded_ = false;
    mutable Snapshot snapshot_;
};
