#pragma once
// The one way the tests open the program's windows: both made as the program makes them (error display, script
// engine, the settings store with its site catalogue and search broker handed to them, the dialog's keys raising
// the application's shortcut event), the main window shown and active, the application's activation come and
// gone, the focus in the word box; and closed in the program's own order: the catalogue and the settings store
// first, then the dialog, then the main window, then the broker, then the settings file.
#include "support/AppFixture.h"
#include "support/Desktop.h"

#include <boost/scoped_ptr.hpp>
#include <memory>
#include <optional>
#include <string>

class Preferences;
class SearchBroker;
class SiteCatalogue;
class TMainFormUI;
class TPrefFormUI;

struct WindowOptions {
    // false: the main window is made but not shown (the tests of the dialog alone).
    bool showMain = true;
    // Where the main window's top-left corner goes once it is shown: clear of another window, or where drags
    // reach it.
    std::optional<ScreenPoint> at;
};

class ProgramWindows {
public:
    // Writes settings beside the executable for as long as the windows live.
    explicit ProgramWindows(const std::string& settings, const WindowOptions& options = {});
    // On a settings file the test keeps, e.g. to open the windows again on what the last ones stored.
    explicit ProgramWindows(const SettingsFile& settings, const WindowOptions& options = {});
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TMainFormUI& form() { return *form_; }
    TPrefFormUI& pref() { return *pref_; }
    // The settings store the windows were handed.
    Preferences& store() { return *store_; }
    // Top-level page completions since the windows opened.
    int pagesShown() const { return pagesShown_; }
    // The settings file as it is now.
    std::string settingsText() const;
    // Presses keys (xdotool syntax) and runs the loop until the next page has completed; false if none did.
    bool pressForPage(const std::string& keys);

private:
    void open(const WindowOptions& options);

    boost::scoped_ptr<SettingsFile> ownSettings_;
    std::unique_ptr<Preferences> store_;
    std::unique_ptr<SiteCatalogue> sites_;
    std::unique_ptr<SearchBroker> broker_;
    boost::scoped_ptr<TMainFormUI> form_;
    boost::scoped_ptr<TPrefFormUI> pref_;
    int pagesShown_ = 0;
};
