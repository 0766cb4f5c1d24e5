#include "platform/core/IniFile.h"

#include "platform/core/Assert.h"
#include "platform/core/EncodedText.h"
#include "platform/core/FileUpdate.h"
#include "platform/core/IniText.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// A value as a read gives it: without one pair of matching quotes around it, at most 2047 bytes. UTF-8 text is cut
// before a character that does not fit whole; other bytes (a narrow code page) at the limit.
std::string valueAsRead(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    constexpr std::size_t limit = IniFile::maxValueLength;
    if (value.size() <= limit)
        return std::string(value);
    const gchar* validEnd = nullptr;
    g_utf8_validate(value.data(), static_cast<gssize>(std::min(value.size(), limit + 4)), &validEnd);
    std::size_t cut = limit;
    if (static_cast<std::size_t>(validEnd - value.data()) >= limit) {
        while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
            --cut;
    }
    return std::string(value.substr(0, cut));
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Why a name could not be found again by a read (it would be trimmed, taken for a comment, or not be a key at
// all), or nothing when it can.
std::optional<std::string> unreadableName(const std::string& section, const std::string& key)
{
    const auto trimmedAway = [](const std::string& name) {
        return !name.empty() && (isBlank(name.front()) || isBlank(name.back()));
    };
    if (trimmedAway(section))
        return "セクションの名前「" + section + "」は前後に空白があるため読み戻せません";
    if (key.empty())
        return std::string("キーの名前が空です");
    if (trimmedAway(key))
        return "キーの名前「" + key + "」は前後に空白があるため読み戻せません";
    if (key.front() == ';' || key.front() == '[')
        return "キーの名前「" + key + "」は「" + key.front() + "」で始まるため読み戻せません";
    return std::nullopt;
}

const char* const undecodableText = "UTF-16 として読めない文字があります";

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
    snapshot_.clear();
    loaded_ = true;
    std::string bytes;
    std::string cause;
    const FileReadResult read = readRegularFile(path_, bytes, cause);
    std::optional<EncodedText> text;
    if (read == FileReadResult::Read) {
        text = EncodedText::decode(bytes);
        if (!text)
            cause = undecodableText;
    }
    if (!text) {
        // A missing file is no news; one that cannot be read leaves every key at its default and says why.
        if (read != FileReadResult::Missing)
            std::fprintf(stderr, "%s を読み込めません: %s。既定の値を使います\n", path_.c_str(), cause.c_str());
        return;
    }
    Section* current = nullptr;
    const std::string_view content = text->text();
    IniLineReader reader(content);
    for (IniLine line; reader.next(line);) {
        if (line.kind == IniLine::SectionHeader) {
            // Of a repeated section only the first one is read, as the original platform did.
            const auto inserted = snapshot_.emplace(asciiLower(line.name), Section());
            current = inserted.second ? &inserted.first->second : nullptr;
        } else if (line.kind == IniLine::KeyValue && current) {
            current->emplace(asciiLower(line.name),
                valueAsRead(content.substr(line.valueBegin, line.valueEnd - line.valueBegin)));
        }
    }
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
    // Written anyway, it would be added again at every write.
    if (const std::optional<std::string> cause = unreadableName(section, key))
        throw EIniFileException(writeFailure() + "\n" + *cause);

    try {
        updateFile(path_, [&](const std::string& bytes) {
            const std::optional<EncodedText> text = EncodedText::decode(bytes);
            if (!text)
                throw FileAccessError(undecodableText);
            const std::optional<IniEdit> change = text->inBytes(editForValue(text->text(), section, key, value));
            if (!change)
                throw FileAccessError("値をファイルの文字コードで書けません");
            return *change;
        });
    } catch (const FileAccessError& e) {
        throw EIniFileException(writeFailure() + "\n" + e.what());
    }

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
