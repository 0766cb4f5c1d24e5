#pragma once
// Guards preconditions that only a programming error, or a failing platform component, can break.
// A failed guard shows an error box titled with the executable's file name, reading
// "Assertion failed: EXPR, file F, line L", then prints "Abnormal program termination" and exits with 3.
#include <string>

[[noreturn]] void assertionFailed(const char* expression, const char* file, int line);

// The box is shown by whatever the windowing layer installs here; without one the text goes to stderr.
using AssertionBox = void (*)(const std::string& title, const std::string& text);
void setAssertionBox(AssertionBox box);

#define WL_ASSERT(expression) \
    ((expression) ? static_cast<void>(0) : assertionFailed(#expression, __FILE__, __LINE__))
