/*
 * Decides whether a key press with Ctrl held re-enters the word box, selects an existing tab or
 * stays with the focused control.
 */
#include "app/ShortcutRule.h"

namespace {
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_1 = 0x31;
}

ShortCut shortCutFor(const ShortCutMessage& message, int tabCount)
{
    if (!message.controlDown)
        return {};
    if (message.keyCode == VK_TAB)
        return {ShortCutAction::ReenterWordBox};
    const int index = static_cast<int>(message.keyCode) - VK_1;
    if (index >= 0 && index < tabCount)
        return {ShortCutAction::SelectTab, index};
    return {};
}
