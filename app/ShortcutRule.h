#pragma once
// Which keys the main window keeps for itself. A Ctrl key that selects no tab here goes on to the focused
// control (the input method first, then the control's own bindings), so pasting and copying work there.
#include "platform/desktop/AppEvents.h"

enum class ShortCutAction {
    None,           // the key goes on to the focused control
    ReenterWordBox, // Ctrl+Tab
    SelectTab,      // Ctrl with the key whose code, counted from that of the digit 1, is a tab's index
};

struct ShortCut {
    ShortCutAction action = ShortCutAction::None;
    int tabIndex = -1; // for SelectTab
};

// The tab rule comes first: keys added later act only where it selects no tab.
ShortCut shortCutFor(const ShortCutMessage& message, int tabCount);
