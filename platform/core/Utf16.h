#pragma once
// UTF-16 code units (the browser's and the script engine's strings) to UTF-8. GLib's converter rejects a whole
// text for one unpaired surrogate; here it becomes U+FFFD, so that a URL is still sent and a script's positions
// keep counting the same.
#include <string>
#include <string_view>

std::string toUtf8(std::u16string_view text);
