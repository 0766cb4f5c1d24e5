#pragma once
// The program's command line, read into a value. No toolkit here: --help and --version are answered before
// any display is opened, and the same reading is done again by the running window for a handed-over line.
#include <string>
#include <vector>

struct CommandLine {
    enum class Action {
        LookUp,   // run (or hand the request to the running window)
        ShowHelp,
        ShowVersion,
        Fail,     // a wrong command line: error names the fault
    };
    enum class Source {
        None,             // only bring the window forward
        Words,            // the words given, joined by single spaces
        PrimarySelection, // the text last selected with the mouse in any program
        Clipboard,
    };

    Action action = Action::LookUp;
    Source source = Source::None;
    std::string words;
    std::string error;

    // The arguments after the program's name.
    static CommandLine parse(const std::vector<std::string>& arguments);
    static CommandLine parse(int argc, const char* const* argv);
};

// What --help prints; programName is the name the program was started by.
std::string helpText(const std::string& programName);
// What --version prints.
std::string versionText();
