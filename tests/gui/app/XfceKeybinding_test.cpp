/*
 * Tests XfceKeybinding against the real xfconfd on a private bus. The fixture's set() and
 * commands() talk to the daemon directly over D-Bus, so what the class writes is checked without
 * relying on the class itself. One test plants a user's shortcuts, looks up who uses a key, and
 * binds the command twice; the other takes the bus away and checks the error text.
 */
#include "app/XfceKeybinding.h"

#include "support/Loop.h"
#include "support/ProgramCopy.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

// Xfce's settings daemon, started by the test's own bus on first use, keeping its files in a scratch folder.
class XfceKeybindingTest : public testing::Test {
protected:
    XfceKeybindingTest()
    {
        std::string pattern = std::string(g_get_tmp_dir()) + "/wordlark-xfconf-XXXXXX";
        config_ = g_mkdtemp(pattern.data()) ? pattern : "";
        // Must precede the bus: a service started by the bus inherits the bus's environment, and
        // without this the daemon would use the real configuration folder.
        g_setenv("XDG_CONFIG_HOME", config_.c_str(), TRUE); // for the daemon the bus starts
        bus_ = std::make_unique<SessionBus>();
        // A connection made by address, unlike the shared one from g_bus_get, does not end the
        // process when its bus disappears, which the second test relies on.
        connection_ = g_dbus_connection_new_for_address_sync(bus_->address().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~XfceKeybindingTest() override
    {
        // The connection goes first, then the bus, and only then the folder that the daemon keeps
        // its files in. The error code keeps remove_all from throwing inside a destructor.
        g_object_unref(connection_);
        bus_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(config_, ignored);
    }

    void set(const std::string& property, const std::string& value)
    {
        // The call takes over the floating variant, so only the reply needs to be released.
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
            "SetProperty", g_variant_new("(ssv)", XfceKeybinding::channel, property.c_str(), g_variant_new_string(value.c_str())),
            nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        ASSERT_TRUE(reply) << "xfconfd did not answer";
        g_variant_unref(reply);
    }
    std::map<std::string, std::string> commands()
    {
        std::map<std::string, std::string> found;
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
            "GetAllProperties", g_variant_new("(ss)", XfceKeybinding::channel, "/commands/custom"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        // Without an answer the map is empty, which a caller cannot tell from having no shortcuts.
        if (!reply)
            return found;
        GVariantIter* iter = nullptr;
        g_variant_get(reply, "(a{sv})", &iter);
        const char* name = nullptr;
        GVariant* value = nullptr;
        // The name is borrowed from the reply and copied as a map key, while each value is a new
        // reference that has to be released.
        while (g_variant_iter_next(iter, "{&sv}", &name, &value)) {
            // Printed as GVariant text, so a string keeps its quotes: xfce4-terminal is stored as
            // 'xfce4-terminal'.
            found[name] = g_variant_print(value, FALSE);
            g_variant_unref(value);
        }
        g_variant_iter_free(iter);
        g_variant_unref(reply);
        return found;
    }

    std::string config_;
    std::unique_ptr<SessionBus> bus_;
    GDBusConnection* connection_ = nullptr;
};

TEST_F(XfceKeybindingTest, BindsTheCommandOnceMovesItOnTheNextChangeAndKeepsTheUsersShortcuts)
{
    if (!g_file_test("/usr/share/dbus-1/services/org.xfce.Xfconf.service", G_FILE_TEST_EXISTS))
        GTEST_SKIP() << "xfconf is not installed (tools/install-deps.sh)";
    set("/commands/custom/<Primary><Alt>t", "xfce4-terminal");
    set("/commands/custom/<Super>e", "thunar");
    set("/xfwm4/custom/<Alt>F4", "close_window_key");
    // Taken before the class is used, as the baseline for the comparison at the end. It covers
    // /commands/custom only, so the window manager's key is not in it.
    const auto users = commands();
    XfceKeybinding keybinding("/opt/wordlark/bin/wordlark --selection", connection_);
    EXPECT_EQ("", keybinding.binding());

    const struct {
        const char* key;
        const char* usedBy;
    } uses[] = {
        {"<Primary><Alt>t", "xfce4-terminal"},
        {"<Control><Alt>T", "xfce4-terminal"}, // the same key, written otherwise
        {"<Alt>F4", "ウィンドウマネージャー (close_window_key)"},
        {"<Primary><Alt>l", ""},
    };
    for (const auto& use : uses)
        EXPECT_EQ(use.usedBy, keybinding.usedBy(use.key)) << use.key;

    keybinding.write("<Primary><Alt>l");
    EXPECT_EQ("<Primary><Alt>l", keybinding.binding());
    EXPECT_EQ("", keybinding.usedBy("<Primary><Alt>l")); // its own key is no other's
    keybinding.write("<Primary><Alt>k");
    // Comparing the complete map catches three things at once: a lost shortcut of the user's, the
    // new binding missing, and the first key <Primary><Alt>l left behind. The inner quotes in the
    // expected value come from commands().
    auto expected = users;
    expected["/commands/custom/<Primary><Alt>k"] = "'/opt/wordlark/bin/wordlark --selection'";
    EXPECT_EQ(expected, commands());
    EXPECT_EQ("<Primary><Alt>k", keybinding.binding());
}

TEST_F(XfceKeybindingTest, WithoutTheSettingsDaemonTheErrorSaysSoInJapanese)
{
    bus_.reset(); // the bus is gone with everything on it
    XfceKeybinding keybinding("wordlark --selection", connection_);
    // Caught by hand instead of with EXPECT_THROW, because the message itself is checked; a write
    // that returns normally is reported as a failure.
    try {
        keybinding.write("<Primary><Alt>l");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("Xfce の設定 (xfconfd) に届きません")) << error.what();
    }
}

} // namespace
