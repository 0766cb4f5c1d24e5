/*
 * Tests how a key, together with the place it was pressed in, becomes a command or nothing. The
 * first table feeds key codes through keyOf and varies the number of tabs, the second sets GDK key
 * values directly and varies modifiers and page focus. The last test runs the lookup backwards to
 * check the key names shown for tabs against the keys that really select them.
 */
#include "app/Shortcuts.h"
#include "platform/desktop/AppEvents.h"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

namespace {
// Reduces a shortcut to its command, so that "no shortcut" and a wrong command fail in the same
// comparison. The explicit type gives both arms of the conditional a common one.
std::optional<Command> commandOf(const std::optional<Shortcut>& shortcut)
{
    return shortcut ? std::optional<Command>(shortcut->command) : std::nullopt;
}
}

TEST(Shortcuts, TheTabRuleAndCtrlTabAreKeptEveryOtherKeyGoesOn)
{
    // An empty optional means the key is not a shortcut and goes on to the focused widget.
    const std::optional<Command> none;
    const struct {
        std::uint16_t keyCode;
        bool control;
        int tabCount;
        std::optional<Command> command;
        int tabIndex;
    } cases[] = {
        {0x09, true, 0, Command::ReenterWordBox, -1},
        {0x09, false, 3, none, -1},
        {0x31, true, 3, Command::SelectTab, 0},
        {0x33, true, 3, Command::SelectTab, 2},
        {0x34, true, 3, none, -1}, // beyond the tabs: Ctrl+4 goes on
        {0x31, true, 0, none, -1},
        {0x32, false, 3, none, -1},
        {0x30, true, 20, none, -1}, // below the digit 1
        {0x41, true, 17, Command::SelectTab, 16},
        {0x41, true, 16, none, -1},  // Ctrl+A selects the text then
        {0x56, true, 3, none, -1},  // Ctrl+V pastes
        {0x08, true, 3, none, -1},  // Ctrl+Backspace
    };
    for (const auto& c : cases) {
        ShortCutMessage message;
        message.keyCode = c.keyCode;
        message.controlDown = c.control;
        // Just the tab count is set; scope and focus keep their defaults, so these rows hold
        // without the main window's scope being asked for.
        KeyPlace place;
        place.tabCount = c.tabCount;
        const std::optional<Shortcut> shortcut = shortcutFor(keyOf(message), place);
        EXPECT_EQ(commandOf(shortcut), c.command) << c.keyCode << " with " << c.tabCount << " tabs";
        if (c.command == Command::SelectTab) {
            EXPECT_EQ(shortcut->tabIndex, c.tabIndex) << c.keyCode;
        }
    }
}

TEST(Shortcuts, ThePageKeysActInTheMainWindowCopyAndSelectAllOnlyOnThePage)
{
    const std::optional<Command> none;
    const struct {
        unsigned keyval;
        bool control;
        bool alt;
        bool pageHasFocus;
        std::optional<Command> command;
    } cases[] = {
        {GDK_KEY_plus, true, false, false, Command::ZoomIn}, // Ctrl+Shift with the key that gives +
        {GDK_KEY_equal, true, false, false, Command::ZoomIn},
        {GDK_KEY_KP_Subtract, true, false, false, Command::ZoomOut},
        {GDK_KEY_0, true, false, false, Command::ZoomReset},
        {GDK_KEY_f, true, false, false, Command::Find},
        {GDK_KEY_f, true, true, false, none}, // Ctrl+Alt is another key
        {GDK_KEY_h, true, false, false, Command::History},
        {GDK_KEY_h, true, false, true, Command::History},
        {GDK_KEY_Left, false, true, false, Command::Back},
        {GDK_KEY_KP_Right, false, true, true, Command::Forward},
        {GDK_KEY_Left, true, true, false, none},
        {GDK_KEY_Left, false, false, true, none},
        {GDK_KEY_c, true, false, true, Command::Copy},
        {GDK_KEY_c, true, false, false, none}, // the word box copies its own text
        {GDK_KEY_a, true, false, true, Command::SelectAll},
        {GDK_KEY_a, true, false, false, none},
        {GDK_KEY_v, true, false, true, none},
    };
    for (const auto& c : cases) {
        // keyCode keeps its default, so the rows are told apart by key value, modifiers and focus
        // alone.
        Key key;
        key.keyval = c.keyval;
        key.control = c.control;
        key.alt = c.alt;
        KeyPlace place;
        place.scope = KeyScope::MainWindow;
        place.pageHasFocus = c.pageHasFocus;
        // More than the 17 tabs at which key code 0x41 would select one, so the rows for Ctrl+A
        // also show that a key value alone does not pick a tab.
        place.tabCount = 20;
        EXPECT_EQ(commandOf(shortcutFor(key, place)), c.command)
            << gdk_keyval_name(c.keyval) << (c.control ? " ctrl" : "") << (c.alt ? " alt" : "") << (c.pageHasFocus ? " on the page" : "");
    }
}

TEST(Shortcuts, ATabsKeyNameIsTheKeyThatSelectsIt)
{
    const KeyPlace place{KeyScope::AnyWindow, false, 50};
    for (int index = 0; index < 50; ++index) {
        SCOPED_TRACE(index);
        const std::string name = tabKeyName(index);
        int selectingKeys = 0;
        std::uint16_t selecting = 0;
        // Every code in the range is tried with Ctrl, counting those that select this tab. The
        // range reaches past 0x31 + 49 = 0x62, the code for the last of the 50 tabs.
        for (std::uint16_t code = 0x08; code <= 0x7B; ++code) {
            Key key;
            key.keyCode = code;
            key.control = true;
            const auto shortcut = shortcutFor(key, place);
            if (shortcut && shortcut->command == Command::SelectTab && shortcut->tabIndex == index) {
                ++selectingKeys;
                selecting = code;
            }
        }
        // A name is expected only if exactly one key selects the tab and that key is a digit from
        // 1 to 9 or a letter. Counted from 0x31, index 8 is "Ctrl+9", while index 9 lands on 0x3A,
        // a colon, and must have an empty name.
        const bool printable = selectingKeys == 1 && ((selecting >= '1' && selecting <= '9') || (selecting >= 'A' && selecting <= 'Z'));
        EXPECT_EQ(name, printable ? std::string("Ctrl+") + char(selecting) : std::string());
    }
    EXPECT_EQ(tabKeyName(0), "Ctrl+1");
    EXPECT_EQ(tabKeyName(16), "Ctrl+A");
    // An index below the first tab gives an empty name too.
    EXPECT_EQ(tabKeyName(-1), "");
}
