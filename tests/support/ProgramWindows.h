#pragma once
// The program's two windows made as the program makes them, on a settings file written for the test, and
// closed as it closes them: the settings store first, then the windows.
#include "support/AppFixture.h"

#include <boost/scoped_ptr.hpp>
#include <string>

class TMainFormUI;
class TPrefFormUI;

class ProgramWindows {
public:
    // Writes settings beside the executable, makes both windows and shows the main one, active, with the
    // focus in the word box.
    explicit ProgramWindows(const std::string& settings);
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TMainFormUI& form() { return *form_; }
    TPrefFormUI& pref() { return *pref_; }
    std::string settingsText() const { return settings_.text(); }
    // Presses keys (xdotool syntax) and runs the loop until the next page has completed; false if none did.
    bool pressForPage(const std::string& keys);

private:
    SettingsFile settings_;
    boost::scoped_ptr<TMainFormUI> form_;
    boost::scoped_ptr<TPrefFormUI> pref_;
    int pagesShown_ = 0;
};
