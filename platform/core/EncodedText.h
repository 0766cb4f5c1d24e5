#pragma once
// A settings file's bytes as the text that the INI rules read, and a change of that text back as bytes.
#include "platform/core/IniText.h"

#include <optional>
#include <string>

class EncodedText {
public:
    // UTF-16 LE or BE with a byte-order mark becomes UTF-8; anything else is taken byte for byte.
    // Nothing when UTF-16 bytes do not convert (a lone surrogate, an odd byte at the end).
    static std::optional<EncodedText> decode(const std::string& bytes);

    const std::string& text() const { return text_; }

    // The same change in the file's bytes and its encoding, so every other byte stays; nothing when the inserted
    // text cannot be written in that encoding.
    std::optional<IniEdit> inBytes(const IniEdit& edit) const;

private:
    enum class Encoding { Bytes, Utf16LE, Utf16BE };
    EncodedText(Encoding encoding, std::string text) : encoding_(encoding), text_(std::move(text)) {}

    Encoding encoding_;
    std::string text_;
};
