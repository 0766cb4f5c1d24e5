#pragma once
#include "search/Site.h"

#include <boost/noncopyable.hpp>
#include <boost/scoped_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

class IniFile;

// The settings store: reads the settings file once, answers from memory, writes each changed value straight back.
class Preferences : boost::noncopyable {
public:
    // The one store, on the settings file where SettingsLocation finds it; created on the first call.
    static Preferences& instance();
    // Exit processing: destroys the store made by instance(), if any.
    static void destroyInstance();

    // A store on the given settings file, its site scripts looked up in scriptFolders (none: beside the
    // executable). The program itself only uses instance().
    explicit Preferences(const std::string& iniPath, const std::vector<std::string>& scriptFolders = {});
    ~Preferences();

    bool readClipboard() const { return readClipboard_; }
    bool searchOnFocus() const { return searchOnFocus_; }
    bool searchOnDragEnter() const { return searchOnDragEnter_; }
    bool callScript() const { return callScript_; }
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    // The page zoom in percent, always within minZoom..maxZoom.
    int zoom() const { return zoom_; }
    bool lookUpOnDoubleClick() const { return lookUpOnDoubleClick_; }
    // Look-ups recorded in the history, their pages kept for reading offline.
    bool keepHistory() const { return keepHistory_; }
    // The most the offline copies may take together, in MiB; never negative.
    int offlinePagesMiB() const { return offlinePagesMiB_; }
    // 0 follows the desktop, 1 is light, 2 dark; another number in the file reads as 0.
    int colorScheme() const { return colorScheme_; }
    // Borrowed; never null; valid until the store is destroyed (the same list after reloadSites).
    const SiteList* sites() const { return siteList_.get(); }
    // The settings file's path.
    const std::string& fileName() const;
    // Reads the catalogue again from the file (after the site editor wrote it), scripts and style sheets included.
    void reloadSites();

    void setReadClipboard(bool value);
    void setSearchOnFocus(bool value);
    void setSearchOnDragEnter(bool value);
    void setCallScript(bool value);
    void setWindowWidth(int value);
    void setWindowHeight(int value);
    // A value out of range is brought into it before it is kept and written.
    void setZoom(int percent);
    void setLookUpOnDoubleClick(bool value);
    void setKeepHistory(bool value);
    void setColorScheme(int scheme);
    // The zoom of one site only (brought into range), kept as its SiteN.Zoom; an index outside the list is none.
    void setSiteZoom(std::int32_t siteId, int percent);
    // The zoom that a site's pages get: its own, else the zoom of every site.
    int zoomOf(const Site& site) const { return site.zoom().value_or(zoom_); }

    static constexpr std::int32_t minZoom = 50;
    static constexpr std::int32_t maxZoom = 300;

    // The most catalogue entries read; a larger NumSites is cut to this.
    static constexpr std::int32_t maxSites = 1000;

private:
    SiteList* loadSites();
    Site loadSite(std::int32_t number);

    std::vector<std::string> scriptFolders_;
    boost::scoped_ptr<IniFile> iniFile_;
    boost::scoped_ptr<SiteList> siteList_;
    bool readClipboard_;
    bool searchOnFocus_;
    bool searchOnDragEnter_;
    bool callScript_;
    std::int32_t windowWidth_;
    std::int32_t windowHeight_;
    std::int32_t historyLimit_; // read and held; nothing uses it
    std::int32_t zoom_;
    bool lookUpOnDoubleClick_;
    bool keepHistory_;
    std::int32_t offlinePagesMiB_;
    std::int32_t colorScheme_;
};
