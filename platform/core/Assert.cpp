#include "platform/core/Assert.h"

#include "platform/core/ExePath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
AssertionBox installedBox = nullptr;

// Source paths are reported from the project's root, as the sources name each other.
const char* sourceRelative(const char* file)
{
    const char* root = WORDLARK_SOURCE_DIR;
    const std::size_t length = std::strlen(root);
    return std::strncmp(file, root, length) == 0 ? file + length : file;
}
}

void setAssertionBox(AssertionBox box) { installedBox = box; }

void assertionFailed(const char* expression, const char* file, int line)
{
    const std::string text = std::string("Assertion failed: ") + expression + ", file " + sourceRelative(file)
        + ", line " + std::to_string(line);
    if (installedBox)
        installedBox(exeFileName(), text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fputs("Abnormal program termination\n", stderr);
    std::fflush(stderr);
    std::_Exit(3);
}
