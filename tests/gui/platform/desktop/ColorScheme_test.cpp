/*
 * Checks the way of the dark or light preference from the desktop to GTK and the web pages.
 * DesktopColorScheme takes it from a settings portal on a private bus or else from GNOME's
 * setting, here held in memory, and WindowColorScheme joins it with the user's choice and sets
 * GTK's dark preference. The tests read the outcome from that GTK property, from the page's media
 * query and from the pixels of a page. The last test goes through the settings dialog and the
 * stored settings.
 */
#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/desktop/DesktopColorScheme.h"
#include "browser/MessagePage.h"
#include "platform/desktop/WindowColorScheme.h"
#include "settings/Preferences.h"

#include "support/FakeSettingsPortal.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/PageSnapshot.h"
#include "support/ProgramCopy.h"
#include "support/ProgramWindows.h"

#include <gio/gio.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace {
using Preference = DesktopColorScheme::Preference;

// Opens a private connection instead of the shared session bus, so each test talks to its own bus.
// The message bus flag makes GIO register with the bus, which calls and signals through it need.
// The caller owns the reference; a failure gives null.
GDBusConnection* connectTo(const std::string& address)
{
    return g_dbus_connection_new_for_address_sync(address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// A page in a window of its own, and GTK's dark preference put back at the end.
class ColorSchemeTest : public testing::Test {
protected:
    ColorSchemeTest()
    {
        // The window takes over the view, so the destructor releases only the settings backend.
        window_.add(*Gtk::manage(Glib::wrap(GTK_WIDGET(view_))));
        window_.set_default_size(200, 100);
        window_.show_all();
    }
    ~ColorSchemeTest() override
    {
        // GTK's settings belong to the whole process; a dark preference left behind would reach
        // the tests that follow.
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
        g_object_unref(gnomeBackend_);
    }

    void loadPage(const char* html = "<p>page</p>") { load([&] { webkit_web_view_load_html(view_, html, "http://127.0.0.1/"); }); }
    // The handler is connected before the load starts, so the end of a quick load is not missed.
    // It is disconnected afterwards because it writes to a local variable.
    void load(const std::function<void()>& start)
    {
        bool finished = false;
        const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, bool* done) {
            if (event == WEBKIT_LOAD_FINISHED)
                *done = true;
        }), &finished);
        start();
        ASSERT_TRUE(runUntil([&] { return finished; }));
        g_signal_handler_disconnect(view_, handler);
    }
    std::string pageSeesDark() { return evaluateInPage(view_, "matchMedia('(prefers-color-scheme: dark)').matches"); }
    bool gtkPrefersDark() { return Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme(); }
    // Writes through the same memory backend that the tests give to DesktopColorScheme, so the
    // change reaches it while the real setting of the desktop stays untouched.
    void setGnomeScheme(const char* nick)
    {
        GSettings* settings = g_settings_new_with_backend("org.gnome.desktop.interface", gnomeBackend_);
        g_settings_set_string(settings, "color-scheme", nick);
        g_object_unref(settings);
    }

    WebKitWebView* view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    Gtk::Window window_;
    GSettingsBackend* gnomeBackend_ = g_memory_settings_backend_new();
};

TEST_F(ColorSchemeTest, ThePortalsDarkReachesTheWindowAndThePageAndItsChangesFollow)
{
    // Version 2 of the portal brought ReadOne in place of Read, so both ways of asking are run.
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        SessionBus bus;
        FakeSettingsPortal portal(bus.address(), version, 1);
        GDBusConnection* connection = connectTo(bus.address());
        DesktopColorScheme desktop(connection, gnomeBackend_);
        g_object_unref(connection);
        WindowColorScheme window(desktop, ColorSchemeChoice::FollowDesktop);
        loadPage();
        // The portal already says dark here, but nothing is asked before start(), so the page is
        // still light.
        EXPECT_EQ("false", pageSeesDark());
        desktop.start();
        EXPECT_TRUE(runUntil([&] { return pageSeesDark() == "true"; }));
        EXPECT_TRUE(gtkPrefersDark());
        // The whole list is compared: exactly one call, and by the method that fits the version.
        EXPECT_EQ(std::vector<std::string>{version >= 2 ? "ReadOne" : "Read"}, portal.calls());

        portal.change(2); // the user turns the desktop light: the page on screen follows
        EXPECT_TRUE(runUntil([&] { return pageSeesDark() == "false"; }));
        EXPECT_EQ(Preference::Light, desktop.preference());
        portal.change(1);
        EXPECT_TRUE(runUntil([&] { return desktop.preference() == Preference::Dark; }));
        loadPage(); // and the next page
        EXPECT_EQ("true", pageSeesDark());
        portal.change(0);
        EXPECT_TRUE(runUntil([&] { return desktop.preference() == Preference::None; }));
        EXPECT_FALSE(gtkPrefersDark()) << "no preference leaves GTK's own, light here";
    }
}

TEST_F(ColorSchemeTest, WithoutThePortalGnomesSettingIsFollowed)
{
    // Set before start(), so this checks the first reading; the two changes below check that later
    // ones are followed.
    setGnomeScheme("prefer-dark");
    SessionBus bus; // a bus with no portal on it
    GDBusConnection* connection = connectTo(bus.address());
    DesktopColorScheme desktop(connection, gnomeBackend_);
    g_object_unref(connection);
    desktop.start();
    EXPECT_TRUE(runUntil([&] { return desktop.preference() == Preference::Dark; }));
    setGnomeScheme("prefer-light");
    EXPECT_TRUE(runUntil([&] { return desktop.preference() == Preference::Light; }));
    setGnomeScheme("default");
    EXPECT_TRUE(runUntil([&] { return desktop.preference() == Preference::None; }));
}

TEST_F(ColorSchemeTest, TheUsersChoiceWinsOverTheDesktop)
{
    const struct {
        const char* desktop;
        ColorSchemeChoice choice;
        bool dark;
    } cases[] = {
        {"prefer-dark", ColorSchemeChoice::FollowDesktop, true},
        {"prefer-dark", ColorSchemeChoice::Light, false},
        {"prefer-dark", ColorSchemeChoice::Dark, true},
        {"prefer-light", ColorSchemeChoice::FollowDesktop, false},
        {"prefer-light", ColorSchemeChoice::Dark, true},
        {"default", ColorSchemeChoice::FollowDesktop, false},
        {"default", ColorSchemeChoice::Dark, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(int(c.choice)));
        setGnomeScheme(c.desktop);
        // Without this a dark case would leave its value to the next one, and "default", which
        // leaves GTK's own value alone, would come out dark.
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false; // GTK's own value
        DesktopColorScheme desktop(nullptr, gnomeBackend_);
        WindowColorScheme window(desktop, ColorSchemeChoice::FollowDesktop);
        desktop.start(); // without a bus GNOME's setting is read at once
        window.setChoice(c.choice);
        EXPECT_EQ(c.dark, gtkPrefersDark());
        EXPECT_EQ(c.dark, DarkThemeWatch::inUse());
    }
}
}

TEST_F(ColorSchemeTest, TheProgramsOwnPagesAreDarkInADarkWindow)
{
    // The pages must be known to the view's own web context before the first one is shown.
    registerMessagePages(webkit_web_view_get_context(view_));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = dark;
        load([&] { showMessagePage(view_, "見出し", "本文", ""); });
        const PageSnapshot snapshot(view_);
        ASSERT_TRUE(snapshot.taken());
        // A point close to the corner lies on the background, away from the text.
        const PageSnapshot::Colour corner = snapshot.at(2, 2);
        EXPECT_EQ(dark, corner.lightness() < 128) << toString(corner);
        // Takes the second number of a colour such as "rgb(255, 255, 255)", its green part. Above
        // 128 the text counts as light, which is what a dark page needs.
        EXPECT_EQ(dark ? "true" : "false",
            evaluateInPage(view_, "(c => c.split(',')[1] > 128)(getComputedStyle(document.body).color)"));
    }
}

TEST(AppearanceChoice, TheSettingsDialogsChoiceIsStoredAndTheWindowTakesItAtOnce)
{
    ProgramWindows windows("[Behavior]\nReadClipboard=0\nCallScript=0\n");
    TPrefFormUI& pref = windows.pref();
    // Dark comes first, so the passes after it also show that it is taken back.
    for (const int choice : {2, 1, 0}) {
        SCOPED_TRACE(choice);
        // Queued before the click because the click comes back only when the dialog is closed. The
        // callback runs meanwhile, waits for the dialog, makes the choice and presses OK.
        Glib::signal_idle().connect_once([&] {
            ASSERT_TRUE(runUntil([&] { return pref.get_visible(); }));
            pref.ColorSchemeCombo->set_active(choice);
            pref.OKButton->clicked();
        });
        windows.form().PrefButton->clicked();
        EXPECT_EQ(choice, windows.store().colorScheme());
        EXPECT_NE(std::string::npos, windows.settingsText().find("ColorScheme=" + std::to_string(choice)));
        // Without a desktop preference (no portal, GNOME's "default") GTK's own light stays.
        EXPECT_EQ(choice == 2, Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
    }
}
