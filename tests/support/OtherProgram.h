#pragma once
#include <memory>
#include <string>

#include <sys/types.h>

#include "support/Desktop.h" // activateWindow

class DragSource;

// A window of another program, to switch away to, so that coming back really activates this program again,
// as the window manager does when the user switches programs: an xmessage process on X11, a small GTK
// program on Wayland.
class OtherProgram {
public:
    OtherProgram();
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // Makes the other program's window the active one: through the window manager on X11, which says when it
    // is; on Wayland by showing it anew (this program learns only that its own windows are no longer active).
    void activate();

private:
    pid_t pid_ = 0;
    std::string windowId_;
    std::unique_ptr<DragSource> waylandWindow_;
};
