#pragma once
// Where the settings file and the site scripts are. A portable copy keeps its settings file beside the
// executable; an installed copy (one with the sample catalogue installed beside its folder, in
// ../share/wordlark/) keeps it in the user's configuration folder and makes it from that sample on its first
// start.
#include <string>
#include <vector>

struct SettingsLocation {
    std::string iniPath;
    // The folders that site script names are relative to, tried in this order.
    std::vector<std::string> scriptFolders;
    // For an installed copy: the sample catalogue its settings file is made from when there is none yet.
    std::string samplePath;

    // exePath: the running executable's full path; configHome: the user's configuration folder
    // ($XDG_CONFIG_HOME, ~/.config by default).
    static SettingsLocation find(const std::string& exePath, const std::string& configHome);
    // The location of the running program.
    static SettingsLocation ofThisProgram();

    // Makes the settings file from the sample when there is a sample and no settings file yet. The file appears
    // whole or not at all; a failure is told on standard error and leaves the defaults in force.
    void createFromSampleIfMissing() const;
};
