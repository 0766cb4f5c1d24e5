/*
 * Checks how a path's extension is swapped and how the running program learns its own name and
 * folder.
 */
#include "platform/core/ExePath.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(ExePath, ChangeFileExtReplacesTheExtensionOfTheFileNameOnly)
{
    // Only the last dot of the file name counts: "prog.tar.gz" loses just ".gz", the dot in
    // "tools.d" is ignored, and ".hidden" is all extension.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/usr/local/bin/wordlark", "/usr/local/bin/wordlark.ini"},
        {"/opt/Wordlark/Wordlark.exe", "/opt/Wordlark/Wordlark.ini"},
        {"/home/user/tools.d/wordlark", "/home/user/tools.d/wordlark.ini"},
        {"/a/prog.tar.gz", "/a/prog.tar.ini"},
        {"/a/prog.", "/a/prog.ini"},
        {"/a/.hidden", "/a/.ini"},
        {"wordlark", "wordlark.ini"},
        {"", ".ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, changeFileExt(c.path, ".ini")) << c.path;
}

TEST(ExePath, TheRunningExecutableIsNamedByTheSystem)
{
    const std::string name = exeName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ('/', name.front());
    EXPECT_TRUE(std::filesystem::equivalent(name, "/proc/self/exe"));
    // Holds only while the test program itself is built under this name.
    EXPECT_EQ("core_tests", exeFileName());
    EXPECT_EQ(exeDirectory() + "/" + exeFileName(), name);
}
