#include "platform/core/EncodedText.h"

#include <glib.h>

namespace {
constexpr std::size_t byteOrderMarkSize = 2;

std::optional<std::string> converted(std::string_view text, const char* to, const char* from)
{
    gsize written = 0;
    g_autofree gchar* result = g_convert(text.data(), static_cast<gssize>(text.size()), to, from, nullptr, &written, nullptr);
    if (!result)
        return std::nullopt;
    return std::string(result, written);
}
} // namespace

std::optional<EncodedText> EncodedText::decode(const std::string& bytes)
{
    Encoding encoding = Encoding::Bytes;
    if (bytes.compare(0, byteOrderMarkSize, "\xFF\xFE") == 0)
        encoding = Encoding::Utf16LE;
    else if (bytes.compare(0, byteOrderMarkSize, "\xFE\xFF") == 0)
        encoding = Encoding::Utf16BE;
    if (encoding == Encoding::Bytes)
        return EncodedText(encoding, bytes);
    const std::optional<std::string> text = converted(std::string_view(bytes).substr(byteOrderMarkSize), "UTF-8",
        encoding == Encoding::Utf16LE ? "UTF-16LE" : "UTF-16BE");
    if (!text)
        return std::nullopt;
    return EncodedText(encoding, *text);
}

std::optional<IniEdit> EncodedText::inBytes(const IniEdit& edit) const
{
    if (encoding_ == Encoding::Bytes)
        return edit;
    // The text converted from valid UTF-16 converts back to the very same bytes, so the lengths of its parts in
    // UTF-16 place the change in the file.
    const char* const encoding = encoding_ == Encoding::Utf16LE ? "UTF-16LE" : "UTF-16BE";
    const std::string_view text = text_;
    const std::optional<std::string> before = converted(text.substr(0, edit.offset), encoding, "UTF-8");
    const std::optional<std::string> removed = converted(text.substr(edit.offset, edit.removed), encoding, "UTF-8");
    const std::optional<std::string> inserted = converted(edit.inserted, encoding, "UTF-8");
    const std::optional<std::string> filler = converted(edit.filler, encoding, "UTF-8");
    const std::optional<std::string> room = converted(text.substr(edit.offset, edit.room), encoding, "UTF-8");
    if (!before || !removed || !inserted || !filler || !room)
        return std::nullopt;
    return IniEdit{byteOrderMarkSize + before->size(), removed->size(), *inserted, *filler, edit.room ? room->size() : 0};
}
