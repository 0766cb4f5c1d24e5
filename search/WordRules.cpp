#include "search/WordRules.h"

namespace {
// Judged byte by byte: no byte of 0x80 or above is a letter or white space.
bool isAsciiLetter(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'); }
bool isAsciiSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }
}

std::string trimToLetters(const std::string& text)
{
    std::string::size_type first = std::string::npos;
    std::string::size_type last = 0;
    for (std::string::size_type i = 0; i < text.size(); ++i) {
        if (isAsciiLetter(static_cast<unsigned char>(text[i]))) {
            if (first == std::string::npos)
                first = i;
            last = i;
        }
    }
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool isLookUpWord(const std::string& text)
{
    bool hasLetter = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiLetter(byte))
            hasLetter = true;
        else if (!isAsciiSpace(byte))
            return false;
    }
    return hasLetter;
}
