#pragma once
// What the program's web-process extension and the program say to each other: values read from a page travel as
// user messages carrying plain GVariant values, so the program itself never holds a JavaScript value (each one
// would make a JavaScript VM in its process). Every value is read in one of the program's own script worlds, where
// the page's scripts cannot reach nor change the DOM's getters.
#include <cstddef>

namespace pagemessages {
// Handed to the extension as it starts; an extension of another build does nothing.
constexpr int protocol = 1;
constexpr const char* extensionFile = "wordlark-page-values.so";

// The program's script worlds.
constexpr const char* memoryWorld = "wordlark-memory";
constexpr const char* selectionWorld = "wordlark-selection";
constexpr const char* clickWorld = "wordlark-link-clicks";
constexpr const char* frameWorld = "wordlark-frames";

// Asked by the program, answered with the top document's visible text, "s", at most pageTextBytes of UTF-8.
constexpr const char* pageText = "page-text";
constexpr std::size_t pageTextBytes = 32 * 1024;

// From the selection world's script through its function wordlarkSelectionChanged(text, doubleClick): the
// selection after each change ("selection") or after a double-click ("double-click"), "s", at most
// selectionChars UTF-16 units, so at most 3 bytes each.
constexpr const char* selection = "selection";
constexpr const char* doubleClick = "double-click";
constexpr std::size_t selectionChars = 1000;
constexpr std::size_t selectionBytes = 3 * selectionChars;

// From the click world's script through wordlarkLinkClicked(href): the address of the link of a trusted click in
// the top document, "s" (empty: the click was on no link); no longer than browsers take an address.
constexpr const char* linkClick = "link-click";
constexpr std::size_t linkBytes = 2 * 1024 * 1024;

// From the frames world's script through wordlarkFrameComplete(href), in every frame but the top one: the frame's
// document has loaded, "s", its address.
constexpr const char* frameComplete = "frame-complete";
}
