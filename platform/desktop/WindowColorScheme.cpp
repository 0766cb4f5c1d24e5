/*
 * Decides whether GTK uses its dark variant and reports when that may have changed.
 * WindowColorScheme combines the user's choice, the desktop's preference and GTK's initial value
 * in apply(), which runs at construction, on a new choice and on the desktop's signal.
 * DarkThemeWatch listens to the resulting GTK property and to the theme name.
 */
#include "platform/desktop/WindowColorScheme.h"

#include <glibmm/ustring.h>
#include <gtkmm/settings.h>

// themeDefault_ must be read before the first apply() overwrites the property it comes from.
WindowColorScheme::WindowColorScheme(DesktopColorScheme& desktop, ColorSchemeChoice choice)
    : desktop_(desktop), choice_(choice),
      themeDefault_(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value())
{
    desktopChanged_ = desktop_.signalChanged().connect(sigc::mem_fun(*this, &WindowColorScheme::apply));
    apply();
}

WindowColorScheme::~WindowColorScheme() { desktopChanged_.disconnect(); }

void WindowColorScheme::setChoice(ColorSchemeChoice choice)
{
    choice_ = choice;
    apply();
}

void WindowColorScheme::apply()
{
    bool dark = themeDefault_;
    switch (choice_) {
    case ColorSchemeChoice::Light: dark = false; break;
    case ColorSchemeChoice::Dark: dark = true; break;
    case ColorSchemeChoice::FollowDesktop:
        if (desktop_.preference() != DesktopColorScheme::Preference::None)
            dark = desktop_.preference() == DesktopColorScheme::Preference::Dark;
        break;
    }
    auto property = Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme();
    // Setting an equal value could still notify, and so wake DarkThemeWatch for nothing.
    if (property.get_value() != dark)
        property.set_value(dark);
}

bool DarkThemeWatch::inUse()
{
    const Glib::RefPtr<Gtk::Settings> settings = Gtk::Settings::get_default();
    const Glib::ustring theme = settings->property_gtk_theme_name().get_value();
    // The length test keeps the subtraction from wrapping: "Adwaita-dark" has 12 characters, so
    // the last five start at 7.
    const bool darkTheme = theme.size() >= 5 && theme.substr(theme.size() - 5) == "-dark";
    return settings->property_gtk_application_prefer_dark_theme().get_value() || darkTheme;
}

DarkThemeWatch::DarkThemeWatch(std::function<void()> changed)
{
    const Glib::RefPtr<Gtk::Settings> settings = Gtk::Settings::get_default();
    preferDark_ = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(changed);
    themeName_ = settings->property_gtk_theme_name().signal_changed().connect(changed);
}

DarkThemeWatch::~DarkThemeWatch()
{
    preferDark_.disconnect();
    themeName_.disconnect();
}
