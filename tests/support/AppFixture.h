#pragma once
// What the tests of the windows share: the settings file beside the test executable, the windows made as the
// program makes them, answers to message boxes, and real input through XTEST.
#include <string>
#include <vector>

namespace Gtk {
class Widget;
class Window;
}

// The settings file that the program reads (beside the executable), written now and removed at the end.
class SettingsFile {
public:
    explicit SettingsFile(const std::string& text);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    static std::string path();
    std::string text() const;
    // Replaces the file by a link into a missing folder: reads give the defaults, every write fails.
    void makeUnwritable();
};

// "[Sites]" with one site per (name, URL template) pair, numbered from 0.
std::string sitesSection(const std::vector<std::pair<std::string, std::string>>& sites);

// Answers every message box that opens while it lives: notes its title and text and presses its OK button.
class MessageBoxAnswerer {
public:
    struct Box {
        std::string title;
        std::string text;
        const void* owner; // the GtkWindow it is transient for
    };
    MessageBoxAnswerer();
    ~MessageBoxAnswerer();
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    const std::vector<Box>& boxes() const { return boxes_; }
    // While held, boxes stay open, unanswered and unnoted.
    void hold(bool held) { held_ = held; }

private:
    static int answer(void* self);

    unsigned source_;
    bool held_ = false;
    std::vector<Box> boxes_;
};

// Runs a command to its end; returns its standard output; fails the test when it fails.
std::string runCommand(const std::vector<std::string>& command);
// Real key presses (xdotool key syntax, e.g. "ctrl+2") to whichever window has the focus.
void pressKeys(const std::string& keys);
// A real click at the middle of the widget.
void clickWidget(Gtk::Widget& widget);
// Shows the window and runs the loop until the window manager has made it the active one.
void showActive(Gtk::Window& window);
