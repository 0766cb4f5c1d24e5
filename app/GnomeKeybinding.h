#pragma once
// The program's own entry among GNOME's custom keyboard shortcuts (the settings daemon's media-keys
// "custom-keybindings", each a path of the relocatable custom-keybinding schema), for desktops whose shortcuts
// portal is missing (GNOME 43). Every other entry of the user stays as it is.
#include "platform/gobject/GObjectRef.h"

#include <string>

typedef struct _GSettingsBackend GSettingsBackend;

class GnomeKeybinding {
public:
    static constexpr const char* name = "Wordlark: 選択した語を調べる";

    // Whether the desktop's schemas are installed.
    static bool available();

    // command: what the key runs. backend: where the settings live (nullptr: the desktop's own).
    explicit GnomeKeybinding(std::string command, GSettingsBackend* backend = nullptr);
    GnomeKeybinding(const GnomeKeybinding&) = delete;
    GnomeKeybinding& operator=(const GnomeKeybinding&) = delete;

    // Our entry's key as GTK writes accelerators ("<Primary><Alt>l"); empty without one.
    std::string binding() const;
    // What else of the desktop the key is bound to, named for the user; empty when nothing else is.
    std::string usedBy(const std::string& accelerator) const;
    // Writes our entry with the key: the entry made before is changed, else one is added to the list.
    void write(const std::string& accelerator);

private:
    std::string ownPath() const; // empty while there is none

    std::string command_;
    GObjectRef<GSettingsBackend> backend_;
};
