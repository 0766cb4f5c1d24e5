/*
 * Loads the [Behavior] settings into members when the store is made, with a default for each
 * missing key, and passes later changes on to the file. The setters share keep, which updates the
 * member and then calls the write for its type. Zoom and colour scheme go through the same range
 * check on reading and on setting, so neither is held out of range.
 */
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

namespace {
const std::string behaviorSection = "Behavior";

// A scheme outside 0..2, such as 7 or -1, counts as 0.
std::int32_t validColorScheme(std::int32_t scheme) { return scheme >= 0 && scheme <= 2 ? scheme : 0; }
}

std::unique_ptr<Preferences> Preferences::forThisProgram()
{
    // The sample has to be copied before the store is made, because the constructor reads the file
    // at once and would miss the sample's values.
    const SettingsLocation location = SettingsLocation::ofThisProgram();
    location.createFromSampleIfMissing();
    auto store = std::make_unique<Preferences>(location.iniPath, location.scriptFolders);
    markStart("settings read");
    return store;
}

// Members are initialised in the order the header declares them, so iniFile_ has to stay declared
// ahead of the settings read through it. A zoom of 30 in the file becomes 50, an offline limit of
// -5 becomes 0.
Preferences::Preferences(const std::string& iniPath, const std::vector<std::string>& scriptFolders)
    : scriptFolders_(scriptFolders),
      iniFile_(new IniFile(iniPath)),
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

// Defined here, where IniFile is a complete type, since the scoped_ptr deletes it.
Preferences::~Preferences() = default;

void Preferences::write(const char* key, bool value) { iniFile_->WriteBool(behaviorSection, key, value); }
void Preferences::write(const char* key, std::int32_t value) { iniFile_->WriteInteger(behaviorSection, key, value); }

// T is deduced from member and value alike, so both must have the same type; it also selects the
// write overload, bool or integer.
template <typename T>
void Preferences::keep(T& member, T value, const char* key)
{
    member = value;
    write(key, value);
}

const std::string& Preferences::fileName() const { return iniFile_->fileName(); }

void Preferences::setReadClipboard(bool value) { keep(readClipboard_, value, "ReadClipboard"); }
void Preferences::setSearchOnFocus(bool value) { keep(searchOnFocus_, value, "SearchOnFocus"); }
void Preferences::setSearchOnDragEnter(bool value) { keep(searchOnDragEnter_, value, "SearchOnDragEnter"); }
void Preferences::setCallScript(bool value) { keep(callScript_, value, "CallScript"); }
void Preferences::setWindowWidth(int value) { keep(windowWidth_, value, "WindowWidth"); }
void Preferences::setWindowHeight(int value) { keep(windowHeight_, value, "WindowHeight"); }
void Preferences::setZoom(int percent) { keep(zoom_, std::clamp(percent, minZoom, maxZoom), "Zoom"); }
void Preferences::setLookUpOnDoubleClick(bool value) { keep(lookUpOnDoubleClick_, value, "LookUpOnDoubleClick"); }
void Preferences::setKeepHistory(bool value) { keep(keepHistory_, value, "KeepHistory"); }
void Preferences::setColorScheme(int scheme) { keep(colorScheme_, validColorScheme(scheme), "ColorScheme"); }
