#include "search/WordRules.h"

#include <gtest/gtest.h>

namespace {
struct WordCase {
    std::string text;
    std::string trimmed;
    bool lookUpWord;
};

// Japanese in UTF-8 has no byte below 0x80, so it is neither letter nor white space.
const WordCase wordCases[] = {
    {"", "", false},
    {"word", "word", true},
    {"  word\t\n", "word", true},
    {"two words", "two words", true},
    {"\t two\r\nwords \x0B\x0C", "two\r\nwords", true},
    {"(hello)", "hello", false},
    {"\"Quote,\" he said.", "Quote,\" he said", false},
    {"12345", "", false},
    {" \t\r\n", "", false},
    {"A", "A", true},
    {"z", "z", true},
    {"@[`{", "", false},               // the bytes just outside both letter ranges
    {"AZaz", "AZaz", true},
    {"don't", "don't", false},
    {"e-mail", "e-mail", false},
    {"\xE8\xBE\x9E\xE6\x9B\xB8", "", false}, // a Japanese word
    {"\xE8\xBE\x9E word \xE6\x9B\xB8", "word", false},
    {"caf\xC3\xA9", "caf", false},
    {"\x82\x60\x82\x81", "", false},  // Shift JIS full-width A and a: trail bytes 0x60 and 0x81 are not letters
    {"\x83\x41", "A", false},         // a Shift JIS trail byte in the letter range counts as a letter
    {std::string("a\0b", 3), std::string("a\0b", 3), false},
};
}

TEST(WordRules, TrimToLettersAndIsLookUpWordFollowTheByteRules)
{
    for (const WordCase& c : wordCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(c.trimmed, trimToLetters(c.text));
        EXPECT_EQ(c.lookUpWord, isLookUpWord(c.text));
    }
}

TEST(WordRules, WhiteSpaceInsideATrimmedTextKeepsItALookUpWord)
{
    EXPECT_TRUE(isLookUpWord(trimToLetters("  look\tup \n")));
    EXPECT_TRUE(isLookUpWord("\x0B" "a" "\x0C"));
    EXPECT_FALSE(isLookUpWord("a\x0E"));
    EXPECT_FALSE(isLookUpWord("a\x08"));
}
