#pragma once
// The program's own application shortcut of Xfce: a property /commands/custom/<key> of the
// xfce4-keyboard-shortcuts channel whose value is the command, written through the settings daemon xfconfd on
// the session bus. Every other shortcut of the user stays as it is.
#include "platform/gobject/GObjectRef.h"

#include <string>

typedef struct _GDBusConnection GDBusConnection;

class XfceKeybinding {
public:
    static constexpr const char* channel = "xfce4-keyboard-shortcuts";

    // command: what the key runs; bus: the session bus (held while this lives).
    XfceKeybinding(std::string command, GDBusConnection* bus);
    XfceKeybinding(const XfceKeybinding&) = delete;
    XfceKeybinding& operator=(const XfceKeybinding&) = delete;

    // Our shortcut's key as Xfce writes it ("<Primary><Alt>l"); empty without one. Throws std::runtime_error
    // when the settings daemon cannot be reached.
    std::string binding() const;
    // What else the key runs or does, named for the user; empty when nothing else.
    std::string usedBy(const std::string& accelerator) const;
    // Binds the key to our command; the key bound before is given up.
    void write(const std::string& accelerator);

private:
    GObjectRef<GDBusConnection> bus_;
    std::string command_;
};
