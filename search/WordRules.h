#pragma once
#include <string>

// The text from its first ASCII letter through its last; empty when it has none.
std::string trimToLetters(const std::string& text);
// Non-empty, only ASCII letters and ASCII white space, and at least one letter.
bool isLookUpWord(const std::string& text);
