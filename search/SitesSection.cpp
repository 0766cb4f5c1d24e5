#include "search/SitesSection.h"

#include "platform/core/EncodedText.h"
#include "platform/core/FileUpdate.h"
#include "platform/core/IniFile.h"
#include "platform/core/IniText.h"
#include "search/WordEncoding.h"

#include <glib.h>

#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace {
const char* const sitesSection = "Sites";

// The keys of a site in the order a new site's lines are written.
const char* const siteKeys[] = {"Name", "URL", "ScriptName", "Encoding", "Zoom", "Style", "Dark", "UserAgent"};

// The value the key should have; nothing where the key need not be there. Name and URL are always written.
std::optional<std::string> valueOf(const SiteEntry& entry, const std::string& lowerKey)
{
    const auto optionalText = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
    if (lowerKey == "name")
        return entry.name;
    if (lowerKey == "url")
        return entry.url;
    if (lowerKey == "scriptname")
        return optionalText(entry.scriptName);
    if (lowerKey == "encoding")
        return optionalText(entry.encoding);
    if (lowerKey == "zoom")
        return optionalText(entry.zoom);
    if (lowerKey == "style")
        return optionalText(entry.style);
    if (lowerKey == "dark")
        return entry.dark ? std::optional<std::string>("1") : std::nullopt;
    if (lowerKey == "useragent")
        return optionalText(entry.userAgent);
    return std::nullopt;
}

bool isSiteKey(const std::string& lowerKey)
{
    for (const char* key : siteKeys)
        if (asciiLower(key) == lowerKey)
            return true;
    return false;
}

// "SiteN.Key" with N as the reader names it (decimal, no leading zero): N and the key's lower-case name.
std::optional<std::pair<std::int32_t, std::string>> siteKeyOf(const std::string& lowerName)
{
    if (lowerName.compare(0, 4, "site") != 0)
        return std::nullopt;
    const std::size_t dot = lowerName.find('.', 4);
    if (dot == std::string::npos || dot == 4 || dot > 4 + 9 || (lowerName[4] == '0' && dot > 5))
        return std::nullopt;
    std::int32_t number = 0;
    for (std::size_t i = 4; i < dot; ++i) {
        if (!g_ascii_isdigit(lowerName[i]))
            return std::nullopt;
        number = number * 10 + (lowerName[i] - '0');
    }
    return std::pair(number, lowerName.substr(dot + 1));
}

IniEdit sectionEdit(std::string_view text, const IniFile& asRead, const std::vector<SiteEntry>& entries)
{
    const auto count = static_cast<std::int32_t>(entries.size());
    std::map<std::int32_t, std::int32_t> newNumberOf; // of the sites read: where they are now
    for (std::int32_t i = 0; i < count; ++i)
        if (entries[static_cast<std::size_t>(i)].origin >= 0)
            newNumberOf[entries[static_cast<std::size_t>(i)].origin] = i;
    const std::int32_t originalCount = asRead.ReadInteger(sitesSection, "NumSites", 0);

    std::string lineEnd;          // the file's own: that of its first line
    bool anyLine = false;
    bool lastHasLineEnd = true;   // of the file's last line
    bool inSection = false;
    bool sectionSeen = false;
    std::size_t sectionStart = 0; // just after its header line
    std::size_t sectionEnd = text.size();
    bool lastKeptHasLineEnd = true;
    std::string rewritten;        // the section's lines up to its last key line, as they become
    std::string tail;             // the lines after that (blank, comments): new keys go before them
    std::set<std::string> written;
    IniLineReader reader(text);
    std::size_t lineStart = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (IniLine line; reader.next(line); lineStart = line.next) {
        anyLine = true;
        lastHasLineEnd = line.hasLineEnd();
        if (lineEnd.empty() && line.hasLineEnd())
            lineEnd = std::string(text.substr(line.contentEnd, line.next - line.contentEnd));
        if (line.kind == IniLine::SectionHeader) {
            if (inSection) {
                sectionEnd = lineStart;
                break;
            }
            // Of a repeated section only the first is read: the later ones are left as they are.
            if (!sectionSeen && asciiLower(line.name) == "sites") {
                inSection = sectionSeen = true;
                sectionStart = line.next;
                lastKeptHasLineEnd = line.hasLineEnd();
            }
            continue;
        }
        if (!inSection)
            continue;
        const std::string_view whole = text.substr(lineStart, line.next - lineStart);
        if (line.kind != IniLine::KeyValue) {
            tail += whole;
            continue;
        }
        const std::string name(line.name);
        const std::string lowerName = asciiLower(name);
        const std::string_view rawValue = text.substr(line.valueBegin, line.valueEnd - line.valueBegin);
        std::optional<std::string> newName; // nothing: the line goes
        std::optional<std::string> wanted;
        bool sameMeaning = false;
        bool ours = true;
        if (lowerName == "numsites") {
            newName = name;
            wanted = std::to_string(count);
            sameMeaning = asRead.ReadInteger(sitesSection, name, -1) == count;
        } else if (const auto siteKey = siteKeyOf(lowerName)) {
            const auto& [number, key] = *siteKey;
            std::optional<std::int32_t> now;
            if (number < originalCount) {
                if (const auto found = newNumberOf.find(number); found != newNumberOf.end())
                    now = found->second;
            } else if (number < count) {
                now = number; // a stray line beyond the old sites would be read as the new site of its number
            } else {
                ours = false; // beyond every site: never read, not ours
            }
            if (now) {
                // The key keeps its spelling; only the number changes.
                newName = name.substr(0, 4) + std::to_string(*now) + name.substr(name.find('.'));
                if (isSiteKey(key)) {
                    wanted = valueOf(entries[static_cast<std::size_t>(*now)], key);
                    sameMeaning = key == "dark" ? asRead.ReadBool(sitesSection, name, false) == wanted.has_value()
                                                : asRead.ReadString(sitesSection, name, "") == wanted.value_or("");
                } else {
                    sameMeaning = true; // someone else's key moves with its site, value and all
                    wanted = std::string(rawValue);
                }
            }
        } else {
            ours = false;
        }

        std::string replacement(whole);
        if (ours) {
            // An empty line of a key stays as it is (it reads as no value), a line of a key emptied goes.
            if (!newName || (!wanted && !sameMeaning) || !written.insert(asciiLower(*newName)).second) {
                replacement.clear(); // removed, emptied, or a later copy that would come alive
            } else if (*newName != name || !sameMeaning) {
                const std::size_t nameAt = static_cast<std::size_t>(line.name.data() - text.data()) - lineStart;
                const std::size_t valueAt = line.valueBegin - lineStart;
                replacement = std::string(whole.substr(0, nameAt)) + *newName
                    + std::string(whole.substr(nameAt + name.size(), valueAt - nameAt - name.size()))
                    + (sameMeaning ? std::string(rawValue) : *wanted) + std::string(whole.substr(line.valueEnd - lineStart));
            }
        }
        rewritten += tail;
        tail.clear();
        rewritten += replacement;
        if (!replacement.empty())
            lastKeptHasLineEnd = line.hasLineEnd();
    }
    if (lineEnd.empty())
        lineEnd = "\n";

    // What no line held yet, in the order of the sites and their keys.
    std::string added;
    const auto add = [&](const std::string& key, const std::string& value) {
        if (written.insert(asciiLower(key)).second)
            added += key + "=" + value + lineEnd;
    };
    add("NumSites", std::to_string(count));
    for (std::int32_t i = 0; i < count; ++i)
        for (const char* key : siteKeys)
            if (const auto value = valueOf(entries[static_cast<std::size_t>(i)], asciiLower(key)))
                add("Site" + std::to_string(i) + "." + key, *value);

    if (!sectionSeen) {
        const std::string before = anyLine ? (lastHasLineEnd ? "" : lineEnd) + lineEnd : std::string();
        return {text.size(), 0, before + "[" + sitesSection + "]" + lineEnd + added};
    }
    // After a lone CR as well as after CR LF or LF, the new keys start a line of their own.
    if (!added.empty() && !lastKeptHasLineEnd)
        added = lineEnd + added;
    return {sectionStart, sectionEnd - sectionStart, rewritten + added + tail};
}
}

std::vector<SiteEntry> readSiteEntries(const IniFile& file, std::int32_t maxSites)
{
    std::vector<SiteEntry> entries;
    const std::int32_t count = std::min(file.ReadInteger(sitesSection, "NumSites", 0), maxSites);
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string prefix = "Site" + std::to_string(i) + ".";
        SiteEntry entry;
        entry.origin = i;
        entry.name = file.ReadString(sitesSection, prefix + "Name", "");
        entry.url = file.ReadString(sitesSection, prefix + "URL", "");
        entry.scriptName = file.ReadString(sitesSection, prefix + "ScriptName", "");
        entry.encoding = file.ReadString(sitesSection, prefix + "Encoding", "");
        entry.zoom = file.ReadString(sitesSection, prefix + "Zoom", "");
        entry.style = file.ReadString(sitesSection, prefix + "Style", "");
        entry.dark = file.ReadBool(sitesSection, prefix + "Dark", false);
        entry.userAgent = file.ReadString(sitesSection, prefix + "UserAgent", "");
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string siteEntryProblem(const SiteEntry& entry)
{
    for (const std::string* text : {&entry.name, &entry.url, &entry.scriptName, &entry.encoding, &entry.zoom,
             &entry.style, &entry.userAgent}) {
        if (text->find_first_of("\r\n") != std::string::npos)
            return "改行は入れられません。";
    }
    if (!g_str_has_prefix(entry.url.c_str(), "http://") && !g_str_has_prefix(entry.url.c_str(), "https://"))
        return "URL は http:// か https:// で始めてください。";
    if (entry.url.find('*') == std::string::npos)
        return "URL には調べる語の入る * を入れてください。";
    if (!WordEncoding::named(entry.encoding))
        return "文字コード「" + entry.encoding + "」はありません。";
    if (!entry.zoom.empty()) {
        int zoom = 0;
        const auto [end, error] = std::from_chars(entry.zoom.data(), entry.zoom.data() + entry.zoom.size(), zoom);
        if (error != std::errc() || end != entry.zoom.data() + entry.zoom.size() || zoom < 50 || zoom > 300)
            return "拡大率は 50 から 300 までの数にしてください。";
    }
    return std::string();
}

void writeSiteEntries(const std::string& path, const std::vector<SiteEntry>& entries)
{
    for (const SiteEntry& entry : entries)
        if (const std::string problem = siteEntryProblem(entry); !problem.empty())
            throw std::invalid_argument(problem);
    // The file as a reader takes it, to tell which lines already say what they should. Read now: the update
    // holds the file's lock while it edits, and a reader waits for that lock.
    const IniFile asRead(path);
    asRead.ReadString(sitesSection, "NumSites", "");
    try {
        updateFile(path, [&](const std::string& bytes) {
            const std::optional<EncodedText> text = EncodedText::decode(bytes);
            if (!text)
                throw FileAccessError("ファイルの文字コードを読み取れません");
            const std::optional<IniEdit> change = text->inBytes(sectionEdit(text->text(), asRead, entries));
            if (!change)
                throw FileAccessError("値をファイルの文字コードで書けません");
            return *change;
        });
    } catch (const FileAccessError& e) {
        throw EIniFileException(path + " に書き込めません\n" + e.what());
    }
}
