/*
 * Runs shortCutFor over a table of key codes, Ctrl states and tab counts. Ctrl with a digit or
 * letter selects a tab if there are enough of them, Ctrl+Tab leads back to the word box, and the
 * remaining rows expect no action.
 */
#include "app/ShortcutRule.h"

#include <gtest/gtest.h>

TEST(ShortcutRule, TheTabRuleAndCtrlTabAreKeptEveryOtherKeyGoesOn)
{
    // A tab's index is the key code less 0x31: 0x33 gives 2, and 0x41 gives 16, which takes 17
    // tabs to exist.
    const struct {
        std::uint16_t keyCode;
        bool control;
        int tabCount;
        ShortCutAction action;
        int tabIndex;
    } cases[] = {
        {0x09, true, 0, ShortCutAction::ReenterWordBox, -1},
        {0x09, false, 3, ShortCutAction::None, -1},
        {0x31, true, 3, ShortCutAction::SelectTab, 0},
        {0x33, true, 3, ShortCutAction::SelectTab, 2},
        {0x34, true, 3, ShortCutAction::None, -1}, // beyond the tabs: Ctrl+4 goes on
        {0x31, true, 0, ShortCutAction::None, -1},
        {0x32, false, 3, ShortCutAction::None, -1},
        {0x30, true, 20, ShortCutAction::None, -1}, // below the digit 1
        {0x41, true, 17, ShortCutAction::SelectTab, 16},
        {0x41, true, 16, ShortCutAction::None, -1},  // Ctrl+A selects the text then
        {0x56, true, 3, ShortCutAction::None, -1},  // Ctrl+V pastes
        {0x08, true, 3, ShortCutAction::None, -1},  // Ctrl+Backspace
    };
    for (const auto& c : cases) {
        ShortCutMessage message;
        message.keyCode = c.keyCode;
        message.controlDown = c.control;
        const ShortCut shortCut = shortCutFor(message, c.tabCount);
        EXPECT_EQ(shortCut.action, c.action) << c.keyCode << " with " << c.tabCount << " tabs";
        // The -1 in the other rows is a filler that is not compared.
        if (c.action == ShortCutAction::SelectTab) {
            EXPECT_EQ(shortCut.tabIndex, c.tabIndex) << c.keyCode;
        }
    }
}
