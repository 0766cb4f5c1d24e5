#pragma once
// The desktop's light or dark preference: color-scheme of org.freedesktop.appearance from the Settings portal
// (ReadOne where the portal's version is 2, Read before), followed through SettingChanged; without the portal,
// GNOME's org.gnome.desktop.interface color-scheme when that schema is installed. Everything is asynchronous,
// so nothing waits for the bus before the first page.
#include <sigc++/signal.h>

#include <memory>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GSettingsBackend GSettingsBackend;

class DesktopColorScheme {
public:
    enum class Preference { None = 0, Dark = 1, Light = 2 };

    // connection: the session bus (held while this lives), null for none; settingsBackend: where GNOME's
    // settings are read, null for the desktop's own. Nothing is asked before start().
    explicit DesktopColorScheme(GDBusConnection* connection, GSettingsBackend* settingsBackend = nullptr);
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

    void start();
    // None until an answer came, or when the desktop states no preference.
    Preference preference() const;
    // preference() changed.
    sigc::signal<void()>& signalChanged();

    // The portal's number (0 no preference, 1 dark, 2 light; anything else is none).
    static Preference ofPortalValue(unsigned value);

private:
    struct State;
    std::unique_ptr<State> state_;
};
