/*
 * Tests the global shortcut against a fake portal on a private session bus, at two levels. The
 * first fixture drives the client object directly: start() creates it and records its activations,
 * and settle() lets the D-Bus traffic run out, so that a test can also state what did not happen.
 * The second starts the whole program on such a bus and watches the requests that reach a test
 * server. A refusal is set up on the portal before the client or program starts.
 */
#include "app/GlobalShortcut.h"

#include "support/AppFixture.h"
#include "support/ClipboardOwner.h"
#include "support/Desktop.h"
#include "support/FakePortal.h"
#include "support/Loop.h"
#include "support/OtherProgram.h"
#include "support/ProgramCopy.h"
#include "support/TestServer.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <algorithm>
#include <functional>

namespace {

// Opens a connection of its own instead of GIO's shared one; the caller owns the reference. The
// message bus flag makes GIO say Hello to the bus, which gives the connection the unique name that
// replies are sent to. On failure the result is null.
GDBusConnection* connectTo(const std::string& address)
{
    return g_dbus_connection_new_for_address_sync(address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
}

// The client on a bus of the test's own, with or without the fake portal on it.
class GlobalShortcutTest : public testing::Test {
protected:
    // Members are destroyed only after this body has run, so the client is reset by hand to go
    // before the connection it was given.
    ~GlobalShortcutTest() override
    {
        shortcut_.reset();
        g_object_unref(connection_);
    }

    // The activation handler is connected before the client starts, so none is missed. A client
    // left from an earlier call is destroyed only once the new one has been made, and activations_
    // is not emptied.
    GlobalShortcut& start()
    {
        shortcut_ = std::make_unique<GlobalShortcut>(connection_);
        shortcut_->signalActivated().connect([this](const std::string& token) { activations_.push_back(token); });
        shortcut_->start();
        return *shortcut_;
    }

    // The exchange between client and portal has come to rest. A call is answered after whatever its peer sent
    // before it: after one round trip the client has handled the portal's answers and sent what they called
    // for, after a second the portal has taken that; when the portal saw no new call meanwhile, all is done.
    void settle()
    {
        std::size_t before = 0;
        do {
            // With no portal there are no calls to compare, so the round trips go to the bus
            // itself and the loop ends after one pass.
            before = portal_ ? portal_->calls().size() : 0;
            roundTrip(portal_ ? "org.freedesktop.portal.Desktop" : "org.freedesktop.DBus");
            roundTrip(portal_ ? "org.freedesktop.portal.Desktop" : "org.freedesktop.DBus");
        } while (portal_ && portal_->calls().size() != before);
    }
    // Pings the peer and runs the loop until the answer is there, so that what arrived earlier on
    // this connection is handled on the way. An error reply counts as an answer too.
    void roundTrip(const char* peer)
    {
        bool answered = false;
        g_dbus_connection_call(connection_, peer, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer done) {
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                if (reply)
                    g_variant_unref(reply);
                *static_cast<bool*>(done) = true;
            },
            &answered);
        ASSERT_TRUE(runUntil([&] { return answered; }));
    }

    // Declared first because the initializer of connection_ reads its address, and so destroyed
    // last, after the portal.
    SessionBus bus_;
    std::unique_ptr<FakePortal> portal_;
    GDBusConnection* connection_ = connectTo(bus_.address());
    std::unique_ptr<GlobalShortcut> shortcut_;
    std::vector<std::string> activations_;
};

TEST_F(GlobalShortcutTest, BindsOneShortcutInANewSessionAndLearnsItsKey)
{
    portal_ = std::make_unique<FakePortal>(bus_.address());
    GlobalShortcut& shortcut = start();
    int changes = 0;
    shortcut.signalChanged().connect([&] { ++changes; });
    ASSERT_TRUE(runUntil([&] { return shortcut.bound(); }));
    EXPECT_EQ("Ctrl+Alt+W", shortcut.trigger());
    EXPECT_EQ(1, changes);
    EXPECT_EQ(1u, shortcut.version());

    ASSERT_EQ(1u, portal_->callsOf("CreateSession").size());
    const std::string created = portal_->callsOf("CreateSession")[0].parameters;
    EXPECT_NE(std::string::npos, created.find("'handle_token'")) << created;
    EXPECT_NE(std::string::npos, created.find("'session_handle_token'")) << created;
    ASSERT_EQ(1u, portal_->callsOf("BindShortcuts").size());
    const std::string bound = portal_->callsOf("BindShortcuts")[0].parameters;
    EXPECT_NE(std::string::npos, bound.find("('" + portal_->session() + "', ")) << bound;
    // The text runs from the opening to the closing bracket of the array, so a second shortcut in
    // the list would make the search fail.
    EXPECT_NE(std::string::npos, bound.find("[('look-up-selection', {'description': <'選択した語を調べる'>, "
                                            "'preferred_trigger': <'CTRL+ALT+w'>})]"))
        << bound;
    EXPECT_EQ(std::vector<std::string>{"look-up-selection"}, portal_->boundShortcuts());

    // The user sets another key in the desktop's settings, or the program asks again.
    portal_->changeTrigger("look-up-selection", "Super+D");
    EXPECT_TRUE(runUntil([&] { return shortcut.trigger() == "Super+D"; }));
    portal_->setTrigger("F9");
    shortcut.refreshTrigger();
    EXPECT_TRUE(runUntil([&] { return shortcut.trigger() == "F9"; }));
}

TEST_F(GlobalShortcutTest, OnlyItsOwnShortcutInItsOwnSessionActivatesIt)
{
    portal_ = std::make_unique<FakePortal>(bus_.address());
    start();
    ASSERT_TRUE(runUntil([&] { return shortcut_->bound(); }));
    // Signals arrive in order: the last one shows that the others before it have been seen.
    portal_->activate("another-shortcut", "t1");
    // The right shortcut, but in a session that is not the client's.
    portal_->activate("look-up-selection", "t2", "/org/freedesktop/portal/desktop/session/1_99/other");
    portal_->activate("look-up-selection", "token-3");
    portal_->activate("look-up-selection"); // portals before 1.21 give no token
    // Wrongly accepted signals could end this wait early, so settle() lets the rest come in before
    // the whole list is compared.
    ASSERT_TRUE(runUntil([&] { return activations_.size() >= 2; }));
    settle();
    EXPECT_EQ((std::vector<std::string>{"token-3", ""}), activations_);
}

TEST_F(GlobalShortcutTest, APortalThatRefusesIsOneLineOnStandardErrorAndNoKey)
{
    struct Case {
        const char* name;
        std::function<void(FakePortal&)> refuse;
        const char* said; // in the line on standard error
    };
    // A portal can refuse with a D-Bus error in reply to the call or, later, with a response code
    // other than 0. The line on standard error gives the message in the first case and the bare
    // number in the second, as in "CreateSession: 2".
    const Case cases[] = {
        {"CreateSession errs", [](FakePortal& p) { p.failWithError("CreateSession", "org.freedesktop.DBus.Error.AccessDenied"); },
            "CreateSession: refused by the test"},
        {"CreateSession fails", [](FakePortal& p) { p.respondWith("CreateSession", 2); }, "CreateSession: 2"},
        {"BindShortcuts errs", [](FakePortal& p) { p.failWithError("BindShortcuts", "org.freedesktop.DBus.Error.Failed"); },
            "BindShortcuts: refused by the test"},
        {"the user declines", [](FakePortal& p) { p.respondWith("BindShortcuts", 1); }, "BindShortcuts: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        portal_ = std::make_unique<FakePortal>(bus_.address());
        c.refuse(*portal_);
        testing::internal::CaptureStderr();
        start();
        // settle() stops when the number of calls no longer changes and could take a client that
        // has not called yet for one at rest, so the first call is awaited here.
        ASSERT_TRUE(runUntil([&] { return !portal_->callsOf("CreateSession").empty(); }));
        settle();
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(shortcut_->bound());
        EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
        EXPECT_NE(std::string::npos, errors.find("グローバルショートカットを登録できません: ")) << errors;
        EXPECT_NE(std::string::npos, errors.find(c.said)) << errors;
        EXPECT_FALSE(shortcut_->configure("", ""));
        shortcut_.reset();
        // Dropped now, because the assignment in the next pass builds the new portal before it
        // deletes an old one, and two would then be on the same bus.
        portal_.reset();
    }
}

TEST_F(GlobalShortcutTest, WithoutThePortalOrItsInterfaceNothingIsAskedAndNothingSaid)
{
    // No one owns the portal's name; then a portal whose back end offers no global shortcuts (version 0).
    for (const unsigned version : {~0u, 0u}) {
        // ~0u marks the pass without a portal. It comes first, while portal_ is still null.
        if (version != ~0u)
            portal_ = std::make_unique<FakePortal>(bus_.address(), version);
        testing::internal::CaptureStderr();
        start();
        settle();
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_FALSE(shortcut_->bound());
        EXPECT_EQ("", shortcut_->trigger());
        if (portal_) {
            EXPECT_TRUE(portal_->callsOf("CreateSession").empty());
        }
    }
}

TEST_F(GlobalShortcutTest, TheDesktopsOwnDialogOpensFromVersion2On)
{
    for (const unsigned version : {1u, 2u}) {
        SCOPED_TRACE(version);
        portal_ = std::make_unique<FakePortal>(bus_.address(), version);
        start();
        ASSERT_TRUE(runUntil([&] { return shortcut_->bound(); }));
        EXPECT_EQ(version >= 2, shortcut_->configure("x11:2a", "token-9"));
        settle();
        const auto configured = portal_->callsOf("ConfigureShortcuts");
        if (version < 2) {
            EXPECT_TRUE(configured.empty());
        } else {
            ASSERT_EQ(1u, configured.size());
            EXPECT_NE(std::string::npos, configured[0].parameters.find("'x11:2a', {'activation_token': <'token-9'>}"))
                << configured[0].parameters;
        }
        shortcut_.reset();
        portal_.reset();
    }
}

// The program started as a user starts it, on a bus with the portal. The clipboard switch is off: a word from
// the clipboard comes through the key alone.
class GlobalShortcutProgram : public testing::Test {
protected:
    // program_ takes the server's URL, so server_ has to be declared before it.
    GlobalShortcutProgram()
        : program_("[Behavior]\nReadClipboard=0\nCallScript=0\n" + sitesSection({{"site", server_.url("/s?q=*")}}))
    {
    }

    // The query is compared in the form the server recorded, so a space has to be given as %20.
    // Other requests may stand before or after it.
    bool requested(const std::string& query) const
    {
        const std::vector<std::string> requests = server_.requests();
        return std::find(requests.begin(), requests.end(), "/s?q=" + query) != requests.end();
    }
    // Started, its window in front and its key bound.
    std::unique_ptr<StartedProgram> startBound()
    {
        auto started = program_.start({}, bus_.address());
        window_ = started->waitForWindow();
        // The ASSERT macros need a function that returns void, so this one uses EXPECT and goes on
        // after a failure.
        EXPECT_FALSE(window_.empty()) << started->errors();
        EXPECT_TRUE(runUntil([&] { return frontWindow() == window_; }));
        EXPECT_TRUE(runUntil([&] { return !portal_.boundShortcuts().empty(); }, 20000)) << started->errors();
        return started;
    }

    TestServer server_;
    SessionBus bus_;
    FakePortal portal_{bus_.address()};
    ProgramCopy program_;
    std::string window_;
};

TEST_F(GlobalShortcutProgram, BindsOneKeyAtStartThatLooksUpTheWordSelectedInAnotherProgram)
{
    if (onWayland() && !compositorOffers("zwp_primary_selection_device_manager_v1")
        && !compositorOffers("gtk_primary_selection_device_manager"))
        GTEST_SKIP() << "the compositor offers no primary selection (Weston 10 has none)";
    // A decoy: the key must prefer the selected words, and a later check sees that cherry was not
    // looked up.
    ClipboardOwner clipboard("cherry");
    auto started = startBound();
    OtherProgram other;
    other.activate();
    // The outer spaces and the exclamation mark are to be dropped, which leaves hello world,
    // requested as hello%20world.
    PrimarySelectionOwner selection("  hello world!  ");
    portal_.activate("look-up-selection", "token-1");
    EXPECT_TRUE(runUntil([&] { return requested("hello%20world"); }, 20000));
    // On Wayland a program needs the compositor's activation protocol to bring its window forward,
    // so without it the front window is not checked.
    if (!onWayland() || compositorOffers("xdg_activation_v1")) {
        EXPECT_TRUE(runUntil([&] { return frontWindow() == window_; }));
    }
    EXPECT_EQ(1u, portal_.callsOf("CreateSession").size());
    EXPECT_EQ(std::vector<std::string>{"look-up-selection"}, portal_.boundShortcuts());
    EXPECT_FALSE(requested("cherry"));
    EXPECT_EQ("", started->errors());
}

TEST_F(GlobalShortcutProgram, WithoutAWordSelectedTheKeyLooksUpTheClipboardsWord)
{
    auto started = startBound();
    // The window's own word box held the selection; now another program holds one without a word.
    std::unique_ptr<PrimarySelectionOwner> selection;
    // Digits alone are no word to look up, so the program has to turn to the clipboard.
    if (!onWayland())
        selection = std::make_unique<PrimarySelectionOwner>("1234");
    ClipboardOwner clipboard("cherry");
    portal_.activate("look-up-selection");
    EXPECT_TRUE(runUntil([&] { return requested("cherry"); }, 20000)) << started->errors();
}

TEST_F(GlobalShortcutProgram, APortalThatFailsLeavesTheProgramWorkingWithOneLineOnStandardError)
{
    portal_.failWithError("CreateSession", "org.freedesktop.DBus.Error.AccessDenied");
    auto started = program_.start({"apple"}, bus_.address());
    EXPECT_TRUE(runUntil([&] { return requested("apple"); }, 20000)) << started->errors();
    EXPECT_TRUE(runUntil([&] { return !started->errors().empty(); }));
    const std::string errors = started->errors();
    EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
    EXPECT_NE(std::string::npos, errors.find("グローバルショートカットを登録できません")) << errors;
    // The second start exits with 0 and its word is still looked up while the first keeps running,
    // so a refused shortcut does not stop later starts from working.
    auto second = program_.start({"pear"}, bus_.address());
    EXPECT_EQ(0, second->waitForExit()) << second->errors();
    EXPECT_TRUE(runUntil([&] { return requested("pear"); }, 20000));
    EXPECT_TRUE(started->running());
}

} // namespace
