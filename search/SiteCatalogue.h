#pragma once
// The site catalogue: the [Sites] section of the settings file (NumSites; SiteN.Name, URL, ScriptName, Encoding,
// Zoom, Style, Dark, UserAgent) read into Sites, each with its script file's text. Kept in memory; a change of a
// site's own zoom is written straight back to its key.
#include "search/Site.h"

#include <cstdint>
#include <string>
#include <vector>

class IniFile;

class SiteCatalogue {
public:
    // Reads file's sites; their scripts are looked up in scriptFolders (none: beside the executable). file is
    // borrowed and must outlive the catalogue.
    SiteCatalogue(IniFile& file, const std::vector<std::string>& scriptFolders);
    SiteCatalogue(const SiteCatalogue&) = delete;
    SiteCatalogue& operator=(const SiteCatalogue&) = delete;

    // In file order; the same list (not a copy) for as long as the catalogue lives, reload included.
    const SiteList& sites() const { return sites_; }
    // Reads the sites again from the file as it is now (after the site editor wrote it), scripts and style sheets
    // included.
    void reload();

    // The zoom of one site only (brought into range), kept as its SiteN.Zoom; an index outside the list is none.
    void setSiteZoom(std::int32_t siteId, int percent);
    // The zoom that a site's pages get: its own, else everySite (the zoom of every site).
    static int zoomOf(const Site& site, int everySite) { return site.zoom().value_or(everySite); }

    // The most catalogue entries read; a larger NumSites is cut to this.
    static constexpr std::int32_t maxSites = 1000;

private:
    SiteList read(const IniFile& file) const;
    Site loadSite(const IniFile& file, std::int32_t number) const;

    IniFile& file_;
    std::vector<std::string> scriptFolders_;
    SiteList sites_;
};
