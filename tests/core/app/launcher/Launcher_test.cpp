#include <glib.h>
#include <gtest/gtest.h>

#include <string>

// A start that only hands its command line over maps what the executable needs and no more: the web engine
// and gtkmm come with the window part, which only the first start loads. GTK is opened, not linked: linked, its
// libraries would be searched first for every symbol the window part binds.
TEST(Launcher, TheExecutableNeedsNeitherTheWebEngineNorGtkmm)
{
    const char* argv[] = {"ldd", WORDLARK_EXE, nullptr};
    gchar* output = nullptr;
    gint status = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        &output, nullptr, &status, nullptr));
    const std::string libraries = output ? output : "";
    g_free(output);
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << libraries;
    EXPECT_NE(libraries.find("libgio-2.0.so"), std::string::npos) << libraries;
    for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libgtkmm", "libglibmm", "libgtk-3"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}
