#pragma once
// The catalogue's [Sites] section as the site editor reads and writes it: every site's keys as text. A write keeps
// every other byte of the file: the other sections, comments, unknown keys and the order of the lines that stay.
#include <cstdint>
#include <string>
#include <vector>

class IniFile;

// One site as the catalogue holds it.
struct SiteEntry {
    std::int32_t origin = -1; // its number in the file as read; -1 for a site added since
    std::string name;
    std::string url;
    std::string scriptName;
    std::string encoding;  // empty: UTF-8
    std::string zoom;      // percent; empty: the zoom of every site
    std::string style;
    bool dark = false;
    std::string userAgent;

    friend bool operator==(const SiteEntry&, const SiteEntry&) = default;
};

// The sites as the file holds them, numbered as they are read (at most maxSites).
std::vector<SiteEntry> readSiteEntries(const IniFile& file, std::int32_t maxSites);

// Why the entry cannot be written, in Japanese for the form; empty when it can.
std::string siteEntryProblem(const SiteEntry& entry);

// Writes the sites, in this order, as the section's sites: their keys changed in place (renumbered where a site
// moved, unknown keys of a site moving with it), keys of removed sites and emptied keys taken out, new ones added
// after the section's last key. Throws EIniFileException, with the file as it was, when it cannot be written, and
// std::invalid_argument for an entry with a problem.
void writeSiteEntries(const std::string& path, const std::vector<SiteEntry>& entries);
