/*
 * Tests the settings dialog's shortcut row on three routes: a custom shortcut in GNOME's settings,
 * a command for the user to copy and bind, and the desktop portal. A test names the desktop in
 * open(), which makes the form that row() reaches into, so open() has to come before row(). It
 * then works the row and reads the outcome from the label, the key dialog, the key file, the
 * clipboard or the calls the fake portal saw. The desktop variable, the form pointer and the
 * preferences are process-wide, so the fixture's destructor puts them back for the next test.
 */
#include "app/ShortcutKeyRow.h"

#include "app/GlobalShortcut.h"
#include "app/GnomeKeybinding.h"
#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/FakePortal.h"
#include "support/Loop.h"
#include "support/ProgramCopy.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <gtkmm/clipboard.h>

#include <boost/scoped_ptr.hpp>
#include <fstream>
#include <iterator>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The block of one group in a key file, from its header to the next one.
std::string groupIn(const std::string& keyfile, const std::string& group)
{
    // The closing bracket and line end are part of the search, so that "custom1" cannot match a
    // longer name such as "custom10".
    const std::size_t start = keyfile.find("[" + group + "]\n");
    if (start == std::string::npos)
        return std::string();
    // The cut falls just before the line end that precedes the next header. A blank line between
    // groups is therefore left out, and a block reads the same whether it is the last in the file
    // or followed by another.
    const std::size_t end = keyfile.find("\n[", start + 1);
    return keyfile.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Group names in the key file carry no leading slash, while the entries in the custom-keybindings
// list do; the list therefore adds "/" in front of this. It must stay above usersKeyfile, whose
// initializer reads it.
const std::string folder = "org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";

// The user's own GNOME shortcuts, with a comment and spacing of their own, in a key file that stands in for dconf.
const std::string usersKeyfile = "[org/gnome/settings-daemon/plugins/media-keys]\n"
                                 "custom-keybindings=['/" + folder + "custom0/', '/" + folder + "custom1/']\n"
                                 "\n"
                                 "[" + folder + "custom0]\n"
                                 "name='Terminal'\n"
                                 "command='gnome-terminal --window'\n"
                                 "binding='<Primary><Alt>t'\n"
                                 "\n"
                                 "[" + folder + "custom1]\n"
                                 "name='メモ'\n"
                                 "command=\"sh -c 'gedit ~/memo.txt'\"\n"
                                 "binding='<Super>m'\n";

// The settings dialog as the program makes it, its key row on the desktop the test names.
class ShortcutKeyRowTest : public testing::Test {
protected:
    void open(const char* desktop)
    {
        g_setenv("XDG_CURRENT_DESKTOP", desktop, TRUE);
        installErrorDisplay();
        form_.reset(TPrefFormUI::create());
        // A borrowed pointer: form_ owns the dialog, so the destructor clears the global once the
        // dialog is gone.
        PrefFormUI = form_.get();
    }
    ~ShortcutKeyRowTest() override
    {
        form_.reset();
        PrefFormUI = nullptr;
        Preferences::destroyInstance();
        g_unsetenv("XDG_CURRENT_DESKTOP");
    }
    ShortcutKeyRow& row() { return form_->ShortcutKey; }

    // Presses the change button and the keys in the key dialog; returns once the dialog has taken them.
    void pressInKeyDialog(const std::string& keys)
    {
        clickWidget(*form_->ShortcutKeyButton);
        // The keys are sent only after the dialog has become active. A failed ASSERT here leaves
        // this helper alone; the calling test goes on.
        ASSERT_TRUE(runUntil([&] { return row().keyDialog() && row().keyDialog()->dialog().is_active(); }));
        // Accepted keys close the dialog and refused ones change its message. Keys refused with
        // the very text already on show would therefore not count as taken.
        const std::string before = row().keyDialog()->message();
        pressKeys(keys);
        ASSERT_TRUE(runUntil([&] {
            return !row().keyDialog()->dialog().get_visible() || row().keyDialog()->message() != before;
        }));
    }

    // Declared before form_, so the settings exist before the dialog is made and outlive it.
    SettingsFile settings_{""};
    boost::scoped_ptr<TPrefFormUI> form_;
};

class GnomeRoute : public ShortcutKeyRowTest {
protected:
    GnomeRoute()
    {
        gchar* path = nullptr;
        // GLib creates the file and hands back an open descriptor and an allocated path. Just the
        // path is wanted, so the descriptor is closed and the string freed once copied.
        const int fd = g_file_open_tmp("wordlark-keyfile-XXXXXX", &path, nullptr);
        close(fd);
        keyfile_ = path;
        g_free(path);
        // The stream is a temporary that flushes and closes at the end of this statement, so the
        // backend made next finds the whole text.
        std::ofstream(keyfile_, std::ios::binary) << usersKeyfile;
        backend_ = g_keyfile_settings_backend_new(keyfile_.c_str(), "/", nullptr);
    }
    ~GnomeRoute() override
    {
        g_object_unref(backend_);
        g_remove(keyfile_.c_str());
    }

    std::string keyfile_;
    // The fixture's own reference, released in its destructor.
    GSettingsBackend* backend_;
};

TEST_F(GnomeRoute, TheKeyDialogWritesOneCustomShortcutAndChangesItNextTimeKeepingTheUsersOwn)
{
    if (!GnomeKeybinding::available())
        GTEST_SKIP() << "GNOME's media-keys schemas are not installed (tools/install-deps.sh)";
    open("ubuntu:GNOME");
    // Puts the key file behind the row before anything is read or written, so that the test does
    // not touch the shortcuts of the person running it.
    row().useGnomeSettings(backend_);
    showActive(*form_);
    EXPECT_EQ("なし", form_->ShortcutKeyLabel->get_text());
    ASSERT_EQ(ShortcutKeyRow::Route::Gnome, row().route());

    // Keys the desktop uses already are named and not taken: the user's own, the settings daemon's.
    pressInKeyDialog("ctrl+alt+t");
    EXPECT_EQ("「Ctrl+Alt+T」はすでに「Terminal」に使われています。別のキーを押してください。", row().keyDialog()->message());
    // A refusal leaves the dialog open, so the next keys go straight to it; pressInKeyDialog would
    // click the change button again.
    pressKeys("super+l");
    EXPECT_TRUE(runUntil([&] { return row().keyDialog()->message().find("Super+L") != std::string::npos; }));
    EXPECT_NE(std::string::npos, row().keyDialog()->message().find("Lock screen")) << row().keyDialog()->message();
    // The whole file is compared, so a refused key may not even change its spacing.
    EXPECT_EQ(usersKeyfile, readFile(keyfile_));

    pressKeys("ctrl+alt+l");
    ASSERT_TRUE(runUntil([&] { return !row().keyDialog()->dialog().get_visible(); }));
    // The file holds values as GVariant text, whose quoting depends on the content, so the
    // expected command is printed by GLib too. Sinking the floating reference makes the test its
    // owner, to match the unref below.
    GVariant* command = g_variant_ref_sink(g_variant_new_string(ShortcutKeyRow::command().c_str()));
    gchar* commandText = g_variant_print(command, FALSE);
    const std::string written = readFile(keyfile_);
    // custom0 and custom1 are in use, so the new entry is custom2.
    EXPECT_EQ("[" + folder + "custom2]\nname='Wordlark: 選択した語を調べる'\ncommand=" + commandText
            + "\nbinding='<Primary><Alt>l'\n",
        groupIn(written, folder + "custom2"));
    g_free(commandText);
    g_variant_unref(command);
    EXPECT_NE(std::string::npos, written.find("custom-keybindings=['/" + folder + "custom0/', '/" + folder + "custom1/', '/"
                                     + folder + "custom2/']"))
        << written;
    EXPECT_EQ("Ctrl+Alt+L", form_->ShortcutKeyLabel->get_text());

    pressInKeyDialog("ctrl+alt+k");
    // The second change has to rewrite custom2: a custom3 would mean that each change leaves
    // another shortcut behind.
    const std::string changed = readFile(keyfile_);
    EXPECT_NE(std::string::npos, groupIn(changed, folder + "custom2").find("binding='<Primary><Alt>k'")) << changed;
    EXPECT_EQ(std::string::npos, changed.find("custom3")) << changed;
    for (const char* own : {"custom0", "custom1"})
        EXPECT_EQ(groupIn(usersKeyfile, folder + own), groupIn(changed, folder + own));
    EXPECT_EQ("Ctrl+Alt+K", form_->ShortcutKeyLabel->get_text());
}

TEST_F(ShortcutKeyRowTest, ElsewhereTheRowShowsTheCommandToBindWithAButtonToCopyIt)
{
    open("LXQt");
    ASSERT_EQ(ShortcutKeyRow::Route::Command, row().route());
    showActive(*form_);
    clickWidget(*form_->ShortcutKeyButton);
    ASSERT_TRUE(runUntil([&] { return row().commandDialog() && row().commandDialog()->get_visible(); }));
    EXPECT_NE(std::string::npos, ShortcutKeyRow::command().find(" --selection"));
    // The copy button: the one whose label says so.
    Gtk::Button* copy = nullptr;
    // A std::function, because the lambda calls itself and needs a declared type to capture. A
    // button is a container as well, so its children are searched too.
    std::function<void(Gtk::Widget&)> find = [&](Gtk::Widget& widget) {
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && button->get_label() == "コピー")
            copy = button;
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
            for (Gtk::Widget* child : container->get_children())
                find(*child);
    };
    find(*row().commandDialog());
    ASSERT_NE(nullptr, copy);
    copy->clicked();
    EXPECT_EQ(ShortcutKeyRow::command(), Gtk::Clipboard::get()->wait_for_text());
}

TEST_F(ShortcutKeyRowTest, WithThePortalTheRowShowsItsKeyAndOpensTheDesktopsDialog)
{
    SessionBus bus;
    FakePortal portal(bus.address(), 2);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(bus.address().c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    {
        // The inner block ends the shortcut's life before the connection it was given is released.
        GlobalShortcut shortcut(connection);
        open("GNOME");
        // The desktop is named GNOME, yet the route turns out to be the portal's: a portal
        // shortcut given to the row takes precedence.
        row().usePortal(&shortcut);
        shortcut.start();
        ASSERT_TRUE(runUntil([&] { return form_->ShortcutKeyLabel->get_text() == "Ctrl+Alt+W"; }));
        EXPECT_EQ(ShortcutKeyRow::Route::Portal, row().route());
        // Nobody touches the dialog here; the label has to follow a change made on the desktop's
        // side.
        portal.changeTrigger(GlobalShortcut::shortcutId, "Super+D");
        EXPECT_TRUE(runUntil([&] { return form_->ShortcutKeyLabel->get_text() == "Super+D"; }));
        row().change();
        EXPECT_TRUE(runUntil([&] { return !portal.callsOf("ConfigureShortcuts").empty(); }));
        // The form lives until the fixture's destructor, longer than shortcut, so the row must let
        // go of it first.
        row().usePortal(nullptr);
    }
    g_object_unref(connection);
}

} // namespace
