#include "settings/Preferences.h"

#include "platform/core/IniFile.h"
#include "platform/core/StartTimeline.h"
#include "settings/SettingsLocation.h"

#include <boost/lexical_cast.hpp>
#include <glib.h>

#include <algorithm>
#include <limits>

#include <cstdio>
#include <memory>
#include <optional>

namespace {
const std::string behaviorSection = "Behavior";
const std::string sitesSection = "Sites";

std::int32_t validColorScheme(std::int32_t scheme) { return scheme >= 0 && scheme <= 2 ? scheme : 0; }

// The one store; the optional's engaged state is the flag that tells whether it has been constructed.
std::optional<Preferences>& storeSlot()
{
    static std::optional<Preferences> store;
    return store;
}
}

Preferences& Preferences::instance()
{
    std::optional<Preferences>& store = storeSlot();
    if (!store) {
        const SettingsLocation location = SettingsLocation::ofThisProgram();
        location.createFromSampleIfMissing();
        store.emplace(location.iniPath, location.scriptFolders);
        markStart("settings read");
    }
    return *store;
}

void Preferences::destroyInstance()
{
    storeSlot().reset();
}

Preferences::Preferences(const std::string& iniPath, const std::vector<std::string>& scriptFolders)
    : scriptFolders_(scriptFolders),
      iniFile_(new IniFile(iniPath)),
      siteList_(loadSites()),
      readClipboard_(iniFile_->ReadBool(behaviorSection, "ReadClipboard", true)),
      searchOnFocus_(iniFile_->ReadBool(behaviorSection, "SearchOnFocus", true)),
      searchOnDragEnter_(iniFile_->ReadBool(behaviorSection, "SearchOnDragEnter", true)),
      callScript_(iniFile_->ReadBool(behaviorSection, "CallScript", true)),
      windowWidth_(iniFile_->ReadInteger(behaviorSection, "WindowWidth", 480)),
      windowHeight_(iniFile_->ReadInteger(behaviorSection, "WindowHeight", 320)),
      historyLimit_(iniFile_->ReadInteger(behaviorSection, "HistoryLimit", 20)),
      zoom_(std::clamp(iniFile_->ReadInteger(behaviorSection, "Zoom", 100), minZoom, maxZoom)),
      lookUpOnDoubleClick_(iniFile_->ReadBool(behaviorSection, "LookUpOnDoubleClick", false)),
      keepHistory_(iniFile_->ReadBool(behaviorSection, "KeepHistory", true)),
      offlinePagesMiB_(std::max(0, iniFile_->ReadInteger(behaviorSection, "OfflinePagesMiB", 200))),
      colorScheme_(validColorScheme(iniFile_->ReadInteger(behaviorSection, "ColorScheme", 0)))
{
}

Preferences::~Preferences()
{
    // The sites go before the file they were read from.
    siteList_.reset();
    iniFile_.reset();
}

const std::string& Preferences::fileName() const { return iniFile_->fileName(); }

void Preferences::reloadSites()
{
    // A fresh reader: the one made at start answers from the file as it was then.
    iniFile_.reset(new IniFile(iniFile_->fileName()));
    const boost::scoped_ptr<SiteList> reread(loadSites());
    *siteList_ = std::move(*reread);
}

void Preferences::setReadClipboard(bool value)
{
    readClipboard_ = value;
    iniFile_->WriteBool(behaviorSection, "ReadClipboard", value);
}

void Preferences::setSearchOnFocus(bool value)
{
    searchOnFocus_ = value;
    iniFile_->WriteBool(behaviorSection, "SearchOnFocus", value);
}

void Preferences::setSearchOnDragEnter(bool value)
{
    searchOnDragEnter_ = value;
    iniFile_->WriteBool(behaviorSection, "SearchOnDragEnter", value);
}

void Preferences::setCallScript(bool value)
{
    callScript_ = value;
    iniFile_->WriteBool(behaviorSection, "CallScript", value);
}

void Preferences::setWindowWidth(int value)
{
    windowWidth_ = value;
    iniFile_->WriteInteger(behaviorSection, "WindowWidth", value);
}

void Preferences::setWindowHeight(int value)
{
    windowHeight_ = value;
    iniFile_->WriteInteger(behaviorSection, "WindowHeight", value);
}

void Preferences::setZoom(int percent)
{
    zoom_ = std::clamp(percent, minZoom, maxZoom);
    iniFile_->WriteInteger(behaviorSection, "Zoom", zoom_);
}

void Preferences::setKeepHistory(bool value)
{
    keepHistory_ = value;
    iniFile_->WriteBool(behaviorSection, "KeepHistory", value);
}

void Preferences::setLookUpOnDoubleClick(bool value)
{
    lookUpOnDoubleClick_ = value;
    iniFile_->WriteBool(behaviorSection, "LookUpOnDoubleClick", value);
}

void Preferences::setSiteZoom(std::int32_t siteId, int percent)
{
    SiteList& sites = *siteList_;
    if (siteId < 0 || static_cast<std::size_t>(siteId) >= sites.size())
        return;
    const std::int32_t zoom = std::clamp(percent, minZoom, maxZoom);
    // In memory first, as the other setters do: a failed write leaves the page as the user made it.
    sites[static_cast<std::size_t>(siteId)] = sites[static_cast<std::size_t>(siteId)].withZoom(zoom);
    iniFile_->WriteInteger(sitesSection, "Site" + std::to_string(siteId) + ".Zoom", zoom);
}

void Preferences::setColorScheme(int scheme)
{
    colorScheme_ = validColorScheme(scheme);
    iniFile_->WriteInteger(behaviorSection, "ColorScheme", colorScheme_);
}

SiteList* Preferences::loadSites()
{
    std::unique_ptr<SiteList> list(new SiteList);
    std::int32_t count = iniFile_->ReadInteger(sitesSection, "NumSites", 0);
    // Every number below NumSites makes a site, so a huge value would build sites until memory runs out.
    if (count > maxSites) {
        std::fprintf(stderr, "%s: NumSites is %d; only the first %d sites are read\n", iniFile_->fileName().c_str(),
            static_cast<int>(count), static_cast<int>(maxSites));
        count = maxSites;
    }
    if (count > 0)
        list->reserve(static_cast<std::size_t>(count));
    for (std::int32_t number = 0; number < count; ++number)
        list->push_back(loadSite(number));
    return list.release();
}

Site Preferences::loadSite(std::int32_t number)
{
    const std::string prefix = "Site" + boost::lexical_cast<std::string>(number) + ".";
    const std::string name = iniFile_->ReadString(sitesSection, prefix + "Name", "");
    const std::string urlTemplate = iniFile_->ReadString(sitesSection, prefix + "URL", "");
    const std::string scriptName = iniFile_->ReadString(sitesSection, prefix + "ScriptName", "");
    // Kept, so that the numbering and the tab stay; the tab says why it shows nothing. A site without keys has
    // nothing to name.
    if (!urlTemplate.empty() && g_ascii_strncasecmp(urlTemplate.c_str(), "http://", 7) != 0
        && g_ascii_strncasecmp(urlTemplate.c_str(), "https://", 8) != 0)
        std::fprintf(stderr, "%s: %sURL is not an http:// or https:// address; the site opens nothing\n",
            iniFile_->fileName().c_str(), prefix.c_str());
    const std::string encodingName = iniFile_->ReadString(sitesSection, prefix + "Encoding", "");
    std::optional<WordEncoding> encoding = WordEncoding::named(encodingName);
    if (!encoding) {
        std::fprintf(stderr, "%s: %sEncoding: no character set is called \"%s\"; the site gets its words in UTF-8\n",
            iniFile_->fileName().c_str(), prefix.c_str(), encodingName.c_str());
        encoding = WordEncoding();
    }
    SitePageKeys keys;
    keys.encoding = *encoding;
    // Whole-value integers as elsewhere: a zoom that is not one is no zoom of the site's own.
    constexpr std::int32_t noZoom = std::numeric_limits<std::int32_t>::min();
    const std::int32_t zoom = iniFile_->ReadInteger(sitesSection, prefix + "Zoom", noZoom);
    if (zoom != noZoom)
        keys.zoom = std::clamp(zoom, minZoom, maxZoom);
    keys.styleName = iniFile_->ReadString(sitesSection, prefix + "Style", "");
    keys.forcedDark = iniFile_->ReadBool(sitesSection, prefix + "Dark", false);
    keys.userAgent = iniFile_->ReadString(sitesSection, prefix + "UserAgent", "");
    return Site(number, name, widen(urlTemplate), scriptName, scriptFolders_, keys);
}

