/*
 * Runs the build's real install step into a temporary staging folder, then checks that the
 * expected files are there and that the desktop tools accept the metadata. It needs a finished
 * build, and desktop-file-validate and appstreamcli on the PATH.
 */
#include "core/CoreTestSupport.h"

#include <string>
#include <vector>

namespace {
// Runs a command to its end: its exit code (-1 when it could not run) and what it wrote.
int runTool(const std::vector<std::string>& command, std::string* output, const std::string& destdir = "")
{
    // The pointers refer to the strings in command, which outlive the call, and the list must end
    // with a null.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // This is a copy of the environment, so DESTDIR reaches only the child and not later tests.
    gchar** env = g_get_environ();
    if (!destdir.empty())
        env = g_environ_setenv(env, "DESTDIR", destdir.c_str(), TRUE);
    gchar* out = nullptr;
    gint status = 0;
    const bool ran = g_spawn_sync(nullptr, argv.data(), env, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &out, nullptr, &status, nullptr);
    g_strfreev(env);
    *output = out ? out : "";
    g_free(out);
    // A command ended by a signal has no exit code and counts as -1 too.
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char* const appId = "org.wordlark.Wordlark";
}

// As a package build installs it: into a staging folder (DESTDIR) under the prefix /usr.
TEST(Install, PutsTheProgramItsDesktopEntryIconsMetainfoAndSamplesUnderThePrefix)
{
    TempFolder staging;
    std::string output;
    // CMake puts DESTDIR in front of the prefix, so files for /usr land in the staging folder's
    // own usr.
    ASSERT_EQ(0, runTool({CMAKE_COMMAND, "--install", WORDLARK_BUILD_DIR, "--prefix", "/usr"}, &output, staging.path()))
        << output;
    const std::string usr = staging.path() + "/usr";
    const std::string id = appId;
    std::vector<std::string> files{"bin/wordlark", "lib/wordlark/wordlark-ui.so", "share/applications/" + id + ".desktop",
        "share/metainfo/" + id + ".metainfo.xml", "share/icons/hicolor/scalable/apps/" + id + ".svg",
        "share/wordlark/wordlark.ini", "share/wordlark/scripts/wiktionary.js", "share/wordlark/scripts/hide-header.js"};
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"})
        files.push_back(std::string("share/icons/hicolor/") + size + "/apps/" + id + ".png");
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(usr + "/" + file)) << file;
    EXPECT_EQ(0, ::access((usr + "/bin/wordlark").c_str(), X_OK));

    EXPECT_EQ(0, runTool({"desktop-file-validate", usr + "/share/applications/" + id + ".desktop"}, &output)) << output;
    // The validator may print remarks and still exit with 0; those fail the test as well.
    EXPECT_EQ("", output);
    EXPECT_EQ(0, runTool({"appstreamcli", "validate", "--no-net", usr + "/share/metainfo/" + id + ".metainfo.xml"}, &output))
        << output;
}
