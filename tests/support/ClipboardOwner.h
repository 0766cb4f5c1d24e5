#pragma once
#include <string>

#include <sys/types.h>

// Another program holding the desktop's clipboard, offering the text as long as this object lives: xclip on
// X11, wl-copy on Wayland. The constructor returns once the clipboard has changed hands to it (on X11: once
// this process has seen it; on Wayland this process sees it only when one of its windows has the focus).
class ClipboardOwner {
public:
    // target empty: xclip's usual text targets; otherwise only that target (e.g. "image/png").
    explicit ClipboardOwner(const std::string& text, const std::string& target = "");
    // Ends the process and waits until the clipboard has lost its owner.
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // Stops the process: it keeps the clipboard but answers no request until thaw().
    void freeze();
    void thaw();

private:
    pid_t pid_ = 0; // xclip
};

// Another program holding the primary selection, as text selected with the mouse there: xclip, or wl-copy.
class PrimarySelectionOwner {
public:
    explicit PrimarySelectionOwner(const std::string& text);
    ~PrimarySelectionOwner();
    PrimarySelectionOwner(const PrimarySelectionOwner&) = delete;
    PrimarySelectionOwner& operator=(const PrimarySelectionOwner&) = delete;

private:
    pid_t pid_ = 0;
};
