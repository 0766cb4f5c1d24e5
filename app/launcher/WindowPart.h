#pragma once
// The window part (the forms, gtkmm and the web engine) as a module, opened only by the primary start: a start
// that hands its command line over never maps those libraries, which is most of a start's time.
#include <string>

struct WindowPartEntry;

class WindowPart {
public:
    static constexpr const char* fileName = "wordlark-ui.so";

    // Opens the module; on failure error() says why, in the user's words.
    bool load();
    const WindowPartEntry& entry() const { return *entry_; }
    const std::string& error() const { return error_; }

    // In the first of the program's part folders (programPartFolders) that holds it; empty in none.
    static std::string findPath();

private:
    const WindowPartEntry* entry_ = nullptr;
    std::string error_;
};
