#include "platform/forms/WrapperTypes.h"
#include "platform/script/ScriptEngine.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstring>

// Tests are listed at build time without a display; only a real run starts GTK.
int main(int argc, char** argv)
{
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    gtk_init(&argc, &argv);
    // As the program does at start-up.
    registerWrapperTypes();
    registerWebKitScriptEngine();
    return RUN_ALL_TESTS();
}
