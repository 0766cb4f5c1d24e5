/*
 * Checks when the program counts as activated and which key presses its shortcut event gets. The
 * tests move the focus between two windows and another program and press real keys. The signals of
 * AppEvents fill a counter or a list, which is read after the main loop has had time to deliver
 * the events.
 */
#include "platform/desktop/AppEvents.h"

#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/OtherProgram.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

namespace {

class AppEventsTest : public testing::Test {
protected:
    AppEventsTest()
    {
        first_.set_title("first");
        second_.set_title("second");
        first_.add(entry_);
        first_.set_default_size(300, 100);
        second_.set_default_size(300, 100);
        first_.show_all();
        events_.signalActivate().connect([this] { ++activations_; });
    }

    OtherProgram other_;
    Gtk::Window first_;
    Gtk::Window second_;
    Gtk::Entry entry_;
    AppEvents events_;
    int activations_ = 0;
};

TEST_F(AppEventsTest, ActivationComesOnlyWhenTheUserArrivesFromAnotherProgram)
{
    showActive(first_);
    ASSERT_TRUE(runUntil([&] { return activations_ == 1; }));
    EXPECT_TRUE(events_.applicationActive());

    showActive(second_); // from one of the program's windows to another
    activateWindow(first_);
    // A wrong second activation would come through the main loop, so it gets time to arrive before
    // the count is checked.
    runFor(300);
    EXPECT_EQ(activations_, 1);

    other_.activate();
    // The program must first have noticed that it lost the focus; otherwise the next step could
    // pass for a move between its own windows.
    ASSERT_TRUE(runUntil([&] { return !events_.applicationActive(); }));
    activateWindow(second_);
    EXPECT_TRUE(runUntil([&] { return activations_ == 2; }));
    runFor(300);
    EXPECT_EQ(activations_, 2);
}

TEST_F(AppEventsTest, ShortCutSeesTheKeysTheInputMethodDeclinesBeforeTheFocusedControl)
{
    events_.attach(first_);
    std::vector<ShortCutMessage> seen;
    events_.signalShortCut().connect([&](const ShortCutMessage& message, bool& handled) {
        seen.push_back(message);
        // Marking the Ctrl keys as handled keeps them from the entry, which the text at the end
        // proves.
        handled = message.controlDown;
    });
    showActive(first_);
    entry_.grab_focus();
    const struct {
        const char* keys;
        std::uint16_t code; // 0: the input method takes the key, which then never reaches the shortcut event
        bool control;
    } cases[] = {
        {"1", 0, false},
        {"ctrl+9", 0x39, true},
        {"ctrl+shift+2", 0x32, true},
        {"shift+a", 0, false},
        {"ctrl+z", 0x5A, true},
        {"KP_3", 0, false},
        {"F5", 0x74, false},
        {"ctrl+Tab", 0x09, true},
        {"Return", 0x0D, false},
    };
    for (const auto& c : cases) {
        seen.clear();
        // For a key the input method takes, the changed text is the sign that it has arrived.
        const std::string before = entry_.get_text();
        pressKeys(c.keys);
        if (c.code == 0) {
            ASSERT_TRUE(runUntil([&] { return entry_.get_text() != before; })) << c.keys;
            runFor(50);
            for (const ShortCutMessage& message : seen) // only the modifiers that xdotool presses around the key
                EXPECT_TRUE(message.keyCode == 0 || message.keyCode == 0x10) << c.keys << ": " << message.keyCode;
            continue;
        }
        // The modifiers send messages of their own, so the wait goes on until the last message is
        // from another key.
        ASSERT_TRUE(runUntil([&] { return !seen.empty() && seen.back().keyCode != 0x10 && seen.back().keyCode != 0x11; }))
            << c.keys;
        EXPECT_EQ(seen.back().keyCode, c.code) << c.keys;
        EXPECT_EQ(seen.back().controlDown, c.control) << c.keys;
    }
    // "1", "shift+a" and "KP_3" leave 1, A and 3; F5 and Return add no text.
    EXPECT_EQ(entry_.get_text(), "1A3") << "keys with Ctrl were kept from the entry, the others reached it";
}

} // namespace
