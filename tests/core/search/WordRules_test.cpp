#include "search/WordRules.h"

#include <gtest/gtest.h>

namespace {
struct WordCase {
    std::string text;
    std::string trimmed;
    bool lookUpWord;
};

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
    {"@[`{", "", false}, // the bytes just outside both ASCII letter ranges
    {"AZaz", "AZaz", true},
    {"don't", "don't", false},
    {"e-mail", "e-mail", false},
    {"abc123def", "abc123def", false},
    // Letters of other scripts.
    {"医者", "医者", true},
    {"コーヒー", "コーヒー", true}, // the long-vowel mark between and after kana
    {"時々", "時々", true},         // the iteration mark
    {"ひらがな カタカナ", "ひらがな カタカナ", true},
    {"医者　です", "医者　です", true},    // an ideographic space
    {"「医者」", "医者", false},           // Japanese brackets are punctuation
    {"医者。", "医者", false},
    {"ＡＢＣ", "ＡＢＣ", true},            // full-width Latin letters
    {"１２３", "", false},                 // full-width digits
    {"第3章", "第3章", false},
    {"Ⅻ", "", false},                     // a Roman numeral is a number, not a letter
    {"caf\xC3\xA9", "caf\xC3\xA9", true},  // é as one character
    {"cafe\xCC\x81", "cafe\xCC\x81", true}, // e and a combining acute accent: the mark belongs to the e
    {"\xCC\x81" "a", "a", false},          // a mark that follows no letter
    {"a \xCC\x81", "a", false},
    {"\xE3\x81\x8B\xE3\x82\x99", "\xE3\x81\x8B\xE3\x82\x99", true}, // か and a combining voiced sound mark
    {"слово", "слово", true},
    {"λέξη", "λέξη", true},
    {"كلمة", "كلمة", true},
    {"שָׁלוֹם", "שָׁלוֹם", true},                    // Hebrew with its points
    {"हिन्दी", "हिन्दी", true},                    // Devanagari vowel signs and virama
    {"ภาษาไทย", "ภาษาไทย", true},
    {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85", // a non-joiner inside a Persian word
        "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x87\xD9\x85", true},
    {"a\xE2\x80\x8C", "a", false},         // a joiner with no letter after it
    {"\xF0\x9F\x8D\x8E", "", false},       // an emoji is a symbol
    {"\xF0\x9F\x8D\x8E" "apple", "apple", false},
    {"\xE8\xBE\x9E word \xE6\x9B\xB8", "\xE8\xBE\x9E word \xE6\x9B\xB8", true},
    // Bytes that are not UTF-8 are neither letters nor white space.
    {"\xFF", "", false},
    {"\xE6\x97", "", false},               // a character cut short
    {"\x82\x60\x82\x81", "", false},       // Shift JIS full-width A and a
    {"\x83\x41", "A", false},              // a Shift JIS trail byte in the ASCII letter range
    {std::string("a\0b", 3), std::string("a\0b", 3), false},
};
}

TEST(WordRules, LettersOfEveryScriptMakeAWordAndDigitsAndSymbolsDoNot)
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

TEST(WordRules, ATakenWordIsCutAtTheEndOfACharacter)
{
    const std::string kanji = "\xE5\x8C\xBB"; // 医, three bytes
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"apple", 127, "apple"},
        {std::string(200, 'a'), 127, std::string(127, 'a')},
        {"", 5, ""},
        {kanji + kanji, 6, kanji + kanji},
        {kanji + kanji, 5, kanji},
        {kanji + kanji, 4, kanji},
        {kanji + kanji, 3, kanji},
        {kanji + kanji, 2, ""},
        {"a\xF0\x9F\x8D\x8E", 4, "a"}, // a four-byte character
        {"a\xF0\x9F\x8D\x8E", 5, "a\xF0\x9F\x8D\x8E"},
        {std::string(126, 'a') + kanji, 127, std::string(126, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + " within " + std::to_string(c.maxBytes));
        EXPECT_EQ(c.expected, firstWholeCharacters(c.text, c.maxBytes));
    }
}
