/*
 * Converts in one pass over the units, joining each surrogate pair into a single character before
 * encoding it.
 */
#include "platform/core/Utf16.h"

#include <glib.h>

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto put = [&out](gunichar c) {
        char bytes[6];
        out.append(bytes, std::size_t(g_unichar_to_utf8(c, bytes)));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            put(0x10000 + ((gunichar(unit) - 0xD800) << 10) + (gunichar(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF)
            put(0xFFFD);
        else
            put(unit);
    }
    return out;
}
