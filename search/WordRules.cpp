#include "search/WordRules.h"

#include <glib.h>

#include <vector>

namespace {
enum class Kind { Letter, Mark, Joiner, Space, Other };

struct Character {
    std::size_t begin;
    std::size_t end;
    Kind kind;
};

bool isAsciiSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

// Each character of the text with its kind. A byte that starts no valid UTF-8 character is one character of
// kind Other. A mark or joiner that follows no letter is Other too; a joiner keeps its kind only when a letter
// comes next.
std::vector<Character> charactersOf(const std::string& text)
{
    std::vector<Character> characters;
    bool afterLetter = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        Kind kind = Kind::Other;
        if (byte < 0x80) {
            if (g_ascii_isalpha(byte))
                kind = Kind::Letter;
            else if (isAsciiSpace(byte))
                kind = Kind::Space;
        } else {
            const gunichar c = g_utf8_get_char_validated(text.data() + i, gssize(text.size() - i));
            if (c < gunichar(-2)) {
                length = std::size_t(g_utf8_next_char(text.data() + i) - (text.data() + i));
                if (g_unichar_isalpha(c))
                    kind = Kind::Letter;
                else if (g_unichar_ismark(c))
                    kind = Kind::Mark;
                else if (c == 0x200C || c == 0x200D)
                    kind = Kind::Joiner;
                else if (g_unichar_isspace(c))
                    kind = Kind::Space;
            }
        }
        if ((kind == Kind::Mark || kind == Kind::Joiner) && !afterLetter)
            kind = Kind::Other;
        if (!characters.empty() && characters.back().kind == Kind::Joiner && kind != Kind::Letter)
            characters.back().kind = Kind::Other;
        afterLetter = kind == Kind::Letter || kind == Kind::Mark || kind == Kind::Joiner;
        characters.push_back({i, i + length, kind});
        i += length;
    }
    if (!characters.empty() && characters.back().kind == Kind::Joiner)
        characters.back().kind = Kind::Other;
    return characters;
}
}

std::string trimToLetters(const std::string& text)
{
    std::size_t first = std::string::npos;
    std::size_t end = 0;
    for (const Character& c : charactersOf(text)) {
        if (c.kind == Kind::Letter && first == std::string::npos)
            first = c.begin;
        if (c.kind == Kind::Letter || c.kind == Kind::Mark)
            end = c.end;
    }
    return first == std::string::npos ? std::string() : text.substr(first, end - first);
}

bool isLookUpWord(const std::string& text)
{
    bool hasLetter = false;
    for (const Character& c : charactersOf(text)) {
        if (c.kind == Kind::Other)
            return false;
        hasLetter = hasLetter || c.kind == Kind::Letter;
    }
    return hasLetter;
}

std::string firstWholeCharacters(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // Back over continuation bytes to the start of the character that the limit cuts; no character is longer
    // than four bytes, so a text that is not UTF-8 is cut at most three bytes early.
    std::size_t cut = maxBytes;
    for (int i = 0; i < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i)
        --cut;
    return text.substr(0, cut);
}
