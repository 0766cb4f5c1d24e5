#pragma once
// The character set a site expects its words in: UTF-8 unless the site names another that GLib's conversion
// knows (Shift_JIS, EUC-JP, ISO-8859-1 …).
#include <optional>
#include <string>

class WordEncoding {
public:
    // UTF-8.
    WordEncoding() = default;
    // The set by that name; nullopt when GLib cannot convert to it. An empty name is UTF-8.
    static std::optional<WordEncoding> named(const std::string& name);

    // The name as the site gave it; empty for UTF-8.
    const std::string& name() const { return name_; }
    bool isUtf8() const { return name_.empty(); }
    // The UTF-8 word's bytes in this set (as they are for UTF-8); nullopt when the set cannot hold one of its
    // characters, or the word is no valid UTF-8.
    std::optional<std::string> encode(const std::string& utf8Word) const;

    friend bool operator==(const WordEncoding&, const WordEncoding&) = default;

private:
    explicit WordEncoding(std::string name) : name_(std::move(name)) {}

    std::string name_;
};

// The status line's note for a word that the site's character set cannot hold, so it was not sent.
std::string wordNotSentNote(const std::string& siteName, const WordEncoding& encoding);
