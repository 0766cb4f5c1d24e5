#pragma once
#include <string>

#include <sys/types.h>

#include "support/Desktop.h" // activateWindow

namespace Gtk {
class Window;
}

// A window of another program (an xmessage process), to switch away to, so that coming back really
// activates this program again, as the window manager does when the user switches programs.
class OtherProgram {
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Makes the other program's window the active one and returns once the window manager says so.
    void activate();

private:
    pid_t pid_;
    std::string windowId_;
};
