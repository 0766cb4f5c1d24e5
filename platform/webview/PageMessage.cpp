/*
 * Checks a message's name, type and length before its string is copied out.
 */
#include "platform/webview/PageMessage.h"

#include <webkit2/webkit2.h>

std::optional<std::string> pageString(WebKitUserMessage* message, const char* name, std::size_t maxBytes)
{
    if (!message || g_strcmp0(webkit_user_message_get_name(message), name) != 0)
        return std::nullopt;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING))
        return std::nullopt;
    gsize length = 0;
    const char* text = g_variant_get_string(parameters, &length);
    // The length leaves out the closing NUL: with maxBytes 4, four bytes pass and five do not.
    if (length > maxBytes)
        return std::nullopt;
    return std::string(text, length);
}
