/*
 * Checks when a message from a page counts as a string answer: it needs the expected name and a
 * plain string parameter no longer than the bound. Anything else, a null message included, gives
 * an empty optional, which differs from an empty string.
 */
#include "platform/webview/PageMessage.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {
TEST(PageMessage, OnlyTheAskedNameWithOneStringWithinItsBoundCounts)
{
    struct Case {
        const char* what;
        const char* name;
        GVariant* parameters;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"at the bound", "selection", g_variant_new_string("abcd"), "abcd"},
        {"empty", "selection", g_variant_new_string(""), ""},
        {"one byte over", "selection", g_variant_new_string("abcde"), std::nullopt},
        {"another name", "link-click", g_variant_new_string("abcd"), std::nullopt},
        {"a number", "selection", g_variant_new_int32(4), std::nullopt},
        {"a string in a tuple", "selection", g_variant_new("(s)", "abcd"), std::nullopt},
        {"an object path", "selection", g_variant_new_object_path("/a"), std::nullopt},
        {"nothing", "selection", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new message has a floating reference; sinking it makes it the test's own, dropped at
        // the end of each turn.
        g_autoptr(WebKitUserMessage) message = WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(c.name, c.parameters)));
        EXPECT_EQ(c.expected, pageString(message, "selection", 4)) << c.what;
    }
    EXPECT_EQ(std::nullopt, pageString(nullptr, "selection", 4)) << "no answer";
}
}
