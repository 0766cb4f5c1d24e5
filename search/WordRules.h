#pragma once
#include <cstddef>
#include <string>

// Words are UTF-8 text. A letter is a letter of any script (Latin, kana, kanji, the long-vowel mark ー, …);
// the combining marks that follow a letter belong to it, and so does a zero-width joiner or non-joiner between
// two letters. Digits, punctuation and symbols are not letters.

// The text from its first letter through its last (with the marks that belong to it); empty when it has none.
std::string trimToLetters(const std::string& text);
// Non-empty, only letters (with their marks) and white space, and at least one letter.
bool isLookUpWord(const std::string& text);

// The most a word taken from the clipboard or a selection may be, in bytes.
constexpr std::size_t maxTakenWordBytes = 127;
// The text's first bytes, at most maxBytes of them, cut at the end of a character rather than inside one.
std::string firstWholeCharacters(const std::string& text, std::size_t maxBytes);
