/*
 * Checks that GLib can convert UTF-8 to a named character set, and turns a word into that set's
 * bytes. UTF-8 in its usual spellings is stored as the empty name, which encode passes through
 * unconverted.
 */
#include "search/WordEncoding.h"

#include <glib.h>

namespace {
bool namesUtf8(const std::string& name)
{
    return name.empty() || g_ascii_strcasecmp(name.c_str(), "UTF-8") == 0 || g_ascii_strcasecmp(name.c_str(), "UTF8") == 0;
}
}

std::optional<WordEncoding> WordEncoding::named(const std::string& name)
{
    if (namesUtf8(name))
        return WordEncoding();
    // Opened only to learn whether the conversion exists; encode works from the stored name.
    const GIConv converter = g_iconv_open(name.c_str(), "UTF-8");
    if (converter == reinterpret_cast<GIConv>(-1))
        return std::nullopt;
    g_iconv_close(converter);
    return WordEncoding(name);
}

std::optional<std::string> WordEncoding::encode(const std::string& utf8Word) const
{
    if (isUtf8() || utf8Word.empty())
        return utf8Word;
    gsize written = 0;
    g_autofree gchar* converted = g_convert(utf8Word.data(), static_cast<gssize>(utf8Word.size()), name_.c_str(),
        "UTF-8", nullptr, &written, nullptr);
    if (!converted)
        return std::nullopt;
    // Built with the length because a set such as UTF-16 puts zero bytes inside the text.
    return std::string(converted, written);
}

std::string wordNotSentNote(const std::string& siteName, const WordEncoding& encoding)
{
    return "この語は「" + siteName + "」の文字コード " + encoding.name() + " で表せないため、送りませんでした。";
}
