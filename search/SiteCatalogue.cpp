#include "search/SiteCatalogue.h"

#include "platform/core/WebAddress.h"

#include "platform/core/IniFile.h"
#include "settings/Preferences.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace {
const std::string sitesSection = "Sites";

std::string keyPrefix(std::int32_t number) { return "Site" + std::to_string(number) + "."; }
}

SiteCatalogue::SiteCatalogue(IniFile& file, const std::vector<std::string>& scriptFolders)
    : file_(file), scriptFolders_(scriptFolders), sites_(read(file))
{
}

void SiteCatalogue::reload()
{
    // A fresh reader: the store's answers from the file as it was at the start.
    const IniFile now(file_.fileName());
    sites_ = read(now);
}

SiteList SiteCatalogue::read(const IniFile& file) const
{
    SiteList sites;
    std::int32_t count = file.ReadInteger(sitesSection, "NumSites", 0);
    // Every number below NumSites makes a site, so a huge value would build sites until memory runs out.
    if (count > maxSites) {
        std::fprintf(stderr, "%s: NumSites is %d; only the first %d sites are read\n", file.fileName().c_str(),
            static_cast<int>(count), static_cast<int>(maxSites));
        count = maxSites;
    }
    if (count > 0)
        sites.reserve(static_cast<std::size_t>(count));
    for (std::int32_t number = 0; number < count; ++number)
        sites.push_back(loadSite(file, number));
    return sites;
}

Site SiteCatalogue::loadSite(const IniFile& file, std::int32_t number) const
{
    const std::string prefix = keyPrefix(number);
    const std::string name = file.ReadString(sitesSection, prefix + "Name", "");
    const std::string urlTemplate = file.ReadString(sitesSection, prefix + "URL", "");
    const std::string scriptName = file.ReadString(sitesSection, prefix + "ScriptName", "");
    // Kept, so that the numbering and the tab stay; the tab says why it shows nothing. A site without keys has
    // nothing to name.
    if (!urlTemplate.empty() && !isWebAddress(urlTemplate))
        std::fprintf(stderr, "%s: %sURL is not an http:// or https:// address; the site opens nothing\n",
            file.fileName().c_str(), prefix.c_str());
    const std::string encodingName = file.ReadString(sitesSection, prefix + "Encoding", "");
    std::optional<WordEncoding> encoding = WordEncoding::named(encodingName);
    if (!encoding) {
        std::fprintf(stderr, "%s: %sEncoding: no character set is called \"%s\"; the site gets its words in UTF-8\n",
            file.fileName().c_str(), prefix.c_str(), encodingName.c_str());
        encoding = WordEncoding();
    }
    SitePageKeys keys;
    keys.encoding = *encoding;
    // Whole-value integers as elsewhere: a zoom that is not one is no zoom of the site's own.
    constexpr std::int32_t noZoom = std::numeric_limits<std::int32_t>::min();
    const std::int32_t zoom = file.ReadInteger(sitesSection, prefix + "Zoom", noZoom);
    if (zoom != noZoom)
        keys.zoom = std::clamp(zoom, Preferences::minZoom, Preferences::maxZoom);
    keys.styleName = file.ReadString(sitesSection, prefix + "Style", "");
    keys.forcedDark = file.ReadBool(sitesSection, prefix + "Dark", false);
    keys.userAgent = file.ReadString(sitesSection, prefix + "UserAgent", "");
    return Site(number, name, widen(urlTemplate), scriptName, scriptFolders_, keys);
}

void SiteCatalogue::setSiteZoom(std::int32_t siteId, int percent)
{
    if (siteId < 0 || static_cast<std::size_t>(siteId) >= sites_.size())
        return;
    const std::int32_t zoom = std::clamp(percent, Preferences::minZoom, Preferences::maxZoom);
    // In memory first, as the settings store does: a failed write leaves the page as the user made it.
    Site& site = sites_[static_cast<std::size_t>(siteId)];
    site = site.withZoom(zoom);
    file_.WriteInteger(sitesSection, keyPrefix(siteId) + "Zoom", zoom);
}
