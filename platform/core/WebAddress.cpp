/*
 * Classifies addresses by their scheme alone, ignoring ASCII case; nothing after it is checked.
 */
#include "platform/core/WebAddress.h"

#include <glib.h>

#include <memory>

namespace {
bool startsWith(std::string_view uri, std::string_view prefix)
{
    // The length is compared first because a string_view need not end in a null byte.
    return uri.size() >= prefix.size() && g_ascii_strncasecmp(uri.data(), prefix.data(), prefix.size()) == 0;
}
}

bool isWebAddress(std::string_view uri) { return startsWith(uri, "http://") || startsWith(uri, "https://"); }

std::string schemeOf(const std::string& uri)
{
    const std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(uri.c_str()), g_free);
    if (!scheme)
        return std::string();
    const std::unique_ptr<char, decltype(&g_free)> lower(g_ascii_strdown(scheme.get(), -1), g_free);
    return lower.get();
}
