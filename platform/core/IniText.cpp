#include "platform/core/IniText.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

std::string trimmedValue(std::string_view value) { return std::string(trimmed(value)); }

IniLineReader::IniLineReader(std::string_view text)
    : text_(text),
      // An editor's UTF-8 byte-order mark is not part of the first line.
      position_(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0)
{
}

bool IniLineReader::next(IniLine& line)
{
    const std::size_t start = position_;
    if (start >= text_.size())
        return false;
    line = IniLine();
    // CR LF, LF and a lone CR each end a line, as the Windows private-profile functions read them.
    std::size_t end = start;
    while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n')
        ++end;
    line.contentEnd = end;
    line.next = end;
    if (end < text_.size())
        line.next += text_.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    position_ = line.next;

    const std::string_view content = trimmed(text_.substr(start, end - start));
    if (content.empty() || content.front() == ';')
        return true;
    if (content.front() == '[') {
        const std::size_t close = content.rfind(']');
        if (close != std::string_view::npos && close > 0) {
            line.kind = IniLine::SectionHeader;
            line.name = trimmed(content.substr(1, close - 1));
        }
        return true;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos)
        return true;
    const std::string_view name = trimmed(content.substr(0, equals));
    if (name.empty())
        return true;
    const std::string_view value = trimmed(content.substr(equals + 1));
    line.kind = IniLine::KeyValue;
    line.name = name;
    line.valueBegin = static_cast<std::size_t>(value.data() - text_.data());
    line.valueEnd = line.valueBegin + value.size();
    return true;
}

IniEdit editForValue(std::string_view text, const std::string& section, const std::string& key,
    const std::string& value)
{
    const std::string lowerSection = asciiLower(section);
    const std::string lowerKey = asciiLower(key);
    std::string lineEnd;        // the file's own: that of its first line
    bool anyLine = false;
    bool lastHasLineEnd = true; // of the file's last line
    bool inSection = false;
    IniLine after;              // the section's header or its last key so far
    IniLineReader reader(text);
    for (IniLine line; reader.next(line);) {
        anyLine = true;
        lastHasLineEnd = line.hasLineEnd();
        if (lineEnd.empty() && line.hasLineEnd())
            lineEnd = text.substr(line.contentEnd, line.next - line.contentEnd);
        if (line.kind == IniLine::SectionHeader) {
            if (inSection)
                break; // a later section: the key goes after the last one of ours
            if (asciiLower(line.name) == lowerSection) {
                inSection = true;
                after = line;
            }
        } else if (line.kind == IniLine::KeyValue && inSection) {
            if (asciiLower(line.name) == lowerKey)
                return {line.valueBegin, line.valueEnd - line.valueBegin, value, " ", line.contentEnd - line.valueBegin};
            after = line;
        }
    }
    if (lineEnd.empty())
        lineEnd = "\n";

    if (!inSection) {
        std::string added;
        if (anyLine)
            added = (lastHasLineEnd ? "" : lineEnd) + lineEnd;
        return {text.size(), 0, added + "[" + section + "]" + lineEnd + key + "=" + value + lineEnd, {}, 0};
    }
    // After a lone CR as well as after CR LF or LF, the new key starts a line of its own.
    if (!after.hasLineEnd())
        return {after.next, 0, lineEnd + key + "=" + value, {}, 0};
    return {after.next, 0, key + "=" + value + lineEnd, {}, 0};
}
