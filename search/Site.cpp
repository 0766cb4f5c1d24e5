#include "search/Site.h"

#include "platform/core/ExePath.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr char16_t replacementCharacter = u'\uFFFD';

// UTF-8 to UTF-16, one U+FFFD per byte that starts no valid sequence. GLib decodes one character at a time;
// its whole-string converters refuse invalid input outright and stop at a NUL byte.
std::u16string decodeUtf8(const std::string& bytes, bool& valid)
{
    // Never more code units than bytes: even a four-byte sequence gives only two.
    std::u16string out(bytes.size(), u'\0');
    std::size_t written = 0;
    valid = true;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = data[i];
        if (lead < 0x80) {
            out[written++] = lead;
            ++i;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(bytes.data() + i, static_cast<gssize>(bytes.size() - i));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out[written++] = replacementCharacter;
            valid = false;
            ++i;
            continue;
        }
        if (c < 0x10000) {
            out[written++] = static_cast<char16_t>(c);
        } else {
            out[written++] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        i += static_cast<std::size_t>(g_utf8_skip[lead]);
    }
    out.resize(written);
    return out;
}

// The script file's bytes under the text rules: CR LF reads as LF, a lone CR stays, 0x1A ends the text.
// Missing, unreadable or not a regular file: nothing. A read error ends the text where it happens.
std::string readScriptBytes(const std::string& path)
{
    // Non-blocking so that a FIFO by that name cannot hang the start; it is refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::string();
    }
    std::string raw(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == raw.size())
            raw.resize(raw.size() + 4096); // the file may have grown since fstat
        const ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    raw.resize(got);

    const std::size_t end = raw.find('\x1A');
    if (end != std::string::npos)
        raw.resize(end);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        raw[kept++] = raw[i];
    }
    raw.resize(kept);
    return raw;
}

// The first of folders that holds the file name (relative, with "/" or "\\"), else its place in the last one.
std::string pathIn(const std::vector<std::string>& folders, const std::string& name)
{
    std::string relative = name;
    // Catalogues from Windows name sub-folders with backslashes.
    for (char& c : relative) {
        if (c == '\\')
            c = '/';
    }
    // The site editor's file chooser names files outside these folders by their full path.
    if (g_path_is_absolute(relative.c_str()))
        return relative;
    std::string path;
    for (std::string folder : folders) {
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        path = folder + relative;
        if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
            break;
    }
    return path;
}

// Where the first "*" stands decides which of the word's characters would change the address's structure there.
enum class WordPlace { AsItIs, Path, Query, Fragment };

WordPlace placeOf(const URLString& urlTemplate, URLString::size_type star)
{
    URLString::size_type schemeEnd = urlTemplate.find(u"://");
    if (schemeEnd != URLString::npos && urlTemplate.find_first_of(u"/?#") < schemeEnd)
        schemeEnd = URLString::npos; // "://" inside a path or query of a template without scheme
    const URLString::size_type authorityStart = schemeEnd == URLString::npos ? 0 : schemeEnd + 3;
    const URLString::size_type authorityEnd = urlTemplate.find_first_of(u"/?#", authorityStart);
    // A template that names its host (or scheme) by the word is the user's own address.
    if (star < authorityStart || authorityEnd == URLString::npos || star < authorityEnd)
        return WordPlace::AsItIs;
    const URLString::size_type fragment = urlTemplate.find(u'#', authorityEnd);
    if (fragment < star)
        return WordPlace::Fragment;
    const URLString::size_type query = urlTemplate.find(u'?', authorityEnd);
    return query < star ? WordPlace::Query : WordPlace::Path;
}

bool changesStructure(char16_t c, WordPlace place)
{
    switch (place) {
    case WordPlace::Query: return c == u'#' || c == u'&' || c == u'+' || c == u'%' || c == u';';
    case WordPlace::Path: return c == u'/' || c == u'?' || c == u'#' || c == u'%';
    case WordPlace::Fragment: return c == u'%';
    case WordPlace::AsItIs: break;
    }
    return false;
}

// The web view leaves every other character to its own encoding, as browsers do; it would drop CR and LF,
// which would join the words of a line break.
URLString wordAt(WordPlace place, const URLString& word)
{
    if (place == WordPlace::AsItIs)
        return word;
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    URLString out;
    out.reserve(word.size());
    for (const char16_t c : word) {
        if (c == u'\r' || c == u'\n' || c == u'\t') {
            out += u' ';
        } else if (changesStructure(c, place)) {
            out += u'%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The word in a character set of the site's own. The web view would send its characters outside ASCII as UTF-8,
// so each byte of a character that is not the same ASCII byte there is percent-encoded here; a trail byte of
// Shift_JIS may be "\\", which would turn into a "/" in a path. ASCII characters follow the rules above.
std::optional<URLString> encodedWordAt(WordPlace place, const std::string& word, const WordEncoding& encoding)
{
    if (!g_utf8_validate(word.data(), static_cast<gssize>(word.size()), nullptr))
        return std::nullopt;
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    URLString out;
    out.reserve(word.size() * 3);
    const char* const end = word.data() + word.size();
    for (const char* p = word.data(); p < end;) {
        const char* const next = g_utf8_next_char(p);
        const std::string character(p, next);
        p = next;
        const std::optional<std::string> bytes = encoding.encode(character);
        if (!bytes)
            return std::nullopt;
        const auto first = static_cast<unsigned char>(character[0]);
        if (*bytes == character && first >= 0x20 && first < 0x7F) {
            out += wordAt(place, URLString(1, static_cast<char16_t>(first)));
            continue;
        }
        for (const char byte : *bytes) {
            const auto c = static_cast<unsigned char>(byte);
            out += u'%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string withLineBreaksAsSpaces(std::string word)
{
    for (char& c : word) {
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    }
    return word;
}
}

URLString widen(const std::string& narrow)
{
    bool valid = true;
    return decodeUtf8(narrow, valid);
}

Site::Site(std::int32_t id, const std::string& name, const URLString& urlTemplate, const std::string& scriptName,
    const std::vector<std::string>& scriptFolders, const SitePageKeys& keys)
    : id_(id), name_(name), urlTemplate_(urlTemplate), keys_(keys)
{
    const std::vector<std::string> folders = scriptFolders.empty() ? std::vector<std::string>{exeDirectory()} : scriptFolders;
    loadScript(scriptName, folders);
    loadStyle(folders);
}

Site Site::withZoom(std::optional<std::int32_t> percent) const
{
    Site site = *this;
    site.keys_.zoom = percent;
    return site;
}

std::optional<URLString> Site::queryURL(const std::string& word) const
{
    const URLString::size_type pos = urlTemplate_.find(u'*');
    // A template without a placeholder still names a page: go there as it stands.
    if (pos == URLString::npos)
        return urlTemplate_;
    URLString url = urlTemplate_.substr(0, pos);
    const WordPlace place = placeOf(urlTemplate_, pos);
    // A host name is the same in every character set of a page.
    if (keys_.encoding.isUtf8() || place == WordPlace::AsItIs) {
        url += wordAt(place, widen(word));
    } else {
        const std::optional<URLString> encoded = encodedWordAt(place, withLineBreaksAsSpaces(word), keys_.encoding);
        if (!encoded)
            return std::nullopt;
        url += *encoded;
    }
    url.append(urlTemplate_, pos + 1, URLString::npos);
    return url;
}

void Site::loadScript(const std::string& scriptName, const std::vector<std::string>& scriptFolders)
{
    if (scriptName.empty())
        return;
    const std::string bytes = readScriptBytes(pathIn(scriptFolders, scriptName));

    bool valid = true;
    std::u16string decoded = decodeUtf8(bytes, valid);
    if (valid) {
        if (!decoded.empty() && decoded.front() == u'\uFEFF')
            decoded.erase(0, 1);
        script_ = std::move(decoded);
        return;
    }
    // Not UTF-8: one code unit per byte, as the original platform read every script.
    script_.reserve(bytes.size());
    for (const char c : bytes)
        script_.push_back(static_cast<unsigned char>(c));
}

void Site::loadStyle(const std::vector<std::string>& folders)
{
    if (keys_.styleName.empty())
        return;
    const std::string path = pathIn(folders, keys_.styleName);
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        std::fprintf(stderr, "Site%d.Style: no style sheet \"%s\" in the settings file's folder or the samples\n",
            static_cast<int>(id_), keys_.styleName.c_str());
        return;
    }
    style_ = readScriptBytes(path);
    if (g_str_has_prefix(style_.c_str(), "\xEF\xBB\xBF"))
        style_.erase(0, 3);
}
