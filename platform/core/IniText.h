#pragma once
// The text rules of a settings file, on its text as UTF-8 or narrow bytes.
#include <cstddef>
#include <string>
#include <string_view>

// Names match regardless of ASCII case only, whatever the locale.
std::string asciiLower(std::string_view text);

struct IniLine {
    enum Kind { Other, SectionHeader, KeyValue };
    Kind kind = Other;
    std::size_t contentEnd = 0; // where the line's text ends, before its CR LF, LF or CR
    std::size_t next = 0;       // where the next line starts
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // value bytes, trimmed
    std::size_t valueEnd = 0;

    bool hasLineEnd() const { return next > contentEnd; }
};

// The lines of a text one after another; each step looks at its own line only, so a pass is linear in the text.
class IniLineReader {
public:
    // The text must outlive the reader and the lines it gives.
    explicit IniLineReader(std::string_view text);
    bool next(IniLine& line);

private:
    std::string_view text_;
    std::size_t position_;
};

// A change of a text: the bytes [offset, offset + removed) replaced by inserted.
struct IniEdit {
    std::size_t offset = 0;
    std::size_t removed = 0;
    std::string inserted;
    // Where the change may also be written without moving the rest of the text: inserted, padded with filler (a
    // blank of the file's encoding, which a read trims) to fill room bytes from offset. room is 0 where it may not.
    std::string filler;
    std::size_t room = 0;
};

// The change that sets section/key to value: the key's value replaced in place (it may take the room of the old
// value and the blanks after it, padded with blanks, since a read trims them), or the key added after the last key of its section, or the section added at the end.
// Every other byte stays.
IniEdit editForValue(std::string_view text, const std::string& section, const std::string& key,
    const std::string& value);

std::string trimmedValue(std::string_view value);
