#pragma once
// The settings dialog's row for the key that looks up the selected word: the key as the desktop names it and a
// button to change it, by the desktop's own means. With the global shortcuts portal, its key and (portal
// version 2) its own dialog; on GNOME without the portal, a custom keyboard shortcut of GNOME's settings; on
// Xfce, an application shortcut of its own; elsewhere the command to bind, with a button to copy it.
#include "app/KeyCaptureDialog.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

class GlobalShortcut;
class GnomeKeybinding;
class XfceKeybinding;
typedef struct _GSettingsBackend GSettingsBackend;

class ShortcutKeyRow {
public:
    enum class Route { Portal, Gnome, Xfce, Command };

    ShortcutKeyRow(Gtk::Window& dialog, Gtk::Label& key, Gtk::Button& change);
    ~ShortcutKeyRow();
    ShortcutKeyRow(const ShortcutKeyRow&) = delete;
    ShortcutKeyRow& operator=(const ShortcutKeyRow&) = delete;

    // The program's session with the portal, once it has one (borrowed; nullptr without).
    void usePortal(GlobalShortcut* portal);
    // Where GNOME's settings are written (tests give a key file of their own); nullptr: the desktop's.
    void useGnomeSettings(GSettingsBackend* backend);

    // The portal when it has bound the key, else by the desktop the session names (XDG_CURRENT_DESKTOP).
    Route route() const;
    // Shows the key as it is set now.
    void refresh();
    // What the button does.
    void change();

    // The command that looks the selection up: this program's own path.
    static std::string command();
    // The open key dialog of the GNOME and Xfce routes, for tests; nullptr while none was opened.
    KeyCaptureDialog* keyDialog() { return keyDialog_.get(); }
    // The window of the other desktops' route that shows the command, for tests.
    Gtk::Dialog* commandDialog() { return commandDialog_.get(); }

private:
    std::string currentKey() const;
    void write(const std::string& accelerator);
    void showCommand();

    Gtk::Window& dialog_;
    Gtk::Label& key_;
    Gtk::Button& change_;
    GlobalShortcut* portal_ = nullptr;
    GSettingsBackend* gnomeBackend_ = nullptr;
    std::unique_ptr<KeyCaptureDialog> keyDialog_;
    std::unique_ptr<Gtk::Dialog> commandDialog_;
    sigc::connection portalChanged_;
};
