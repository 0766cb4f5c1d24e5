#pragma once
// Keys as the desktops' settings write them, in GTK's accelerator form ("<Primary><Alt>l", "<Control><Alt>L").
#include <string>

// Whether both name the same key with the same modifiers; an empty or unreadable text names no key.
bool sameAccelerator(const std::string& a, const std::string& b);
// The key as the user reads it ("Ctrl+Alt+L"); empty for no key.
std::string acceleratorLabel(const std::string& accelerator);
