#pragma once
#include <boost/noncopyable.hpp>
#include <boost/scoped_ptr.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IniFile;

// The settings store: reads the settings file once, answers from memory, writes each changed value straight back.
// The program makes one (app/WordlarkWindows) and hands it to the units that read or change a setting.
class Preferences : boost::noncopyable {
public:
    // The program's store, on the settings file where SettingsLocation finds it (made from the sample when missing).
    static std::unique_ptr<Preferences> forThisProgram();

    // A store on the given settings file, its site scripts looked up in scriptFolders (none: beside the
    // executable).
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
    // The file the store reads and writes, for the site catalogue (search/SiteCatalogue) on the same file, and
    // the folders where that looks for site scripts.
    IniFile& file() const { return *iniFile_; }
    const std::vector<std::string>& scriptFolders() const { return scriptFolders_; }
    // The settings file's path.
    const std::string& fileName() const;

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

    static constexpr std::int32_t minZoom = 50;
    static constexpr std::int32_t maxZoom = 300;

private:
    // Keeps value in member, then writes it to key of [Behavior]: in memory first, so that a failed write leaves
    // the program as the user made it.
    template <typename T>
    void keep(T& member, T value, const char* key);
    void write(const char* key, bool value);
    void write(const char* key, std::int32_t value);

    std::vector<std::string> scriptFolders_;
    boost::scoped_ptr<IniFile> iniFile_;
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
