#pragma once
// Light or dark for the windows, and with them for the pages: GTK's gtk-application-prefer-dark-theme, which
// WebKit also reads for prefers-color-scheme. The user's choice wins over the desktop's preference.
#include "platform/desktop/DesktopColorScheme.h"

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>

// As Behavior.ColorScheme numbers it.
enum class ColorSchemeChoice { FollowDesktop = 0, Light = 1, Dark = 2 };

class WindowColorScheme {
public:
    // Applies choice at once and follows desktop's changes; the desktop is not started here.
    WindowColorScheme(DesktopColorScheme& desktop, ColorSchemeChoice choice);
    ~WindowColorScheme();
    WindowColorScheme(const WindowColorScheme&) = delete;
    WindowColorScheme& operator=(const WindowColorScheme&) = delete;

    void setChoice(ColorSchemeChoice choice);

private:
    void apply();

    DesktopColorScheme& desktop_;
    ColorSchemeChoice choice_;
    bool themeDefault_; // GTK's own value, for a desktop that states no preference
    sigc::connection desktopChanged_;
};

// Whether the windows, and so the pages, are dark (the dark variant is preferred or the theme is a dark one),
// told as it changes.
class DarkThemeWatch {
public:
    explicit DarkThemeWatch(std::function<void()> changed);
    ~DarkThemeWatch();
    DarkThemeWatch(const DarkThemeWatch&) = delete;
    DarkThemeWatch& operator=(const DarkThemeWatch&) = delete;

    static bool inUse();

private:
    sigc::connection preferDark_;
    sigc::connection themeName_;
};
