#include "platform/core/WebAddress.h"

#include <glib.h>

namespace {
bool startsWith(std::string_view uri, std::string_view prefix)
{
    return uri.size() >= prefix.size() && g_ascii_strncasecmp(uri.data(), prefix.data(), prefix.size()) == 0;
}
}

bool isWebAddress(std::string_view uri) { return startsWith(uri, "http://") || startsWith(uri, "https://"); }
