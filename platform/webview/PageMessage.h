#pragma once
// A user message from a page's web process is untrusted input: its text counts only when the message has the name
// asked for, carries one string and is no longer than the bound.
#include <cstddef>
#include <optional>
#include <string>

typedef struct _WebKitUserMessage WebKitUserMessage;

// message's string when it is named name and its UTF-8 is at most maxBytes long; nothing otherwise (also for null).
std::optional<std::string> pageString(WebKitUserMessage* message, const char* name, std::size_t maxBytes);
