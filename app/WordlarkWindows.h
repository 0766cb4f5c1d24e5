#pragma once
// The windows of the primary start: made when the application starts up, given every command line it receives.
// Owns what the windows share: the settings store, the site catalogue read from its file, and the search broker.
#include "app/launcher/CommandLine.h"

#include <boost/scoped_ptr.hpp>

#include <memory>
#include <string>

typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GtkApplication GtkApplication;
class TMainFormUI;
class TPrefFormUI;
class GlobalShortcut;
class Preferences;
class SearchBroker;
class SiteCatalogue;

class WordlarkWindows {
public:
    explicit WordlarkWindows(GtkApplication* application);
    ~WordlarkWindows(); // exit processing: the store (its sites, then the store itself) goes before the windows
    WordlarkWindows(const WordlarkWindows&) = delete;
    WordlarkWindows& operator=(const WordlarkWindows&) = delete;

    // Loads the forms and shows the main window's first state; throws when that fails.
    void open();
    // The started process's line or a handed-over one (GApplication tells them apart).
    void handle(GApplicationCommandLine* line);

private:
    void carryOut(const CommandLine& line, GApplicationCommandLine* handedOver);
    void shortcutPressed(const std::string& activationToken);
    void bringForward(const char* activationToken);

    GtkApplication* application_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<SiteCatalogue> sites_;
    std::unique_ptr<SearchBroker> broker_;
    boost::scoped_ptr<TMainFormUI> mainForm_;
    boost::scoped_ptr<TPrefFormUI> prefForm_;
    std::unique_ptr<GlobalShortcut> shortcut_; // none without a session bus
};
