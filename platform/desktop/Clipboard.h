#pragma once
#include <cstddef>
#include <stdexcept>

// The desktop's clipboard (the CLIPBOARD selection) or its primary selection (the text last selected with the
// mouse), read as UTF-8 text through GTK.
//
// Reading asks the clipboard's owner, another program, and waits for its answer in a nested main loop, so
// other events go on being handled meanwhile. The wait is bounded (about a second, not GTK's own half
// minute): an owner that does not answer in time raises ClipboardError. That owner is then not asked again
// until the clipboard changes hands or the owner has finally answered (or GTK has given up on it); meanwhile
// the clipboard counts as one without text. So a window that reads the clipboard whenever it becomes active
// does not show the error again each time the error box closes and gives the window back.
// Without a display connection there is no clipboard, which also counts as one without text.

class ClipboardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Clipboard {

enum class Selection { Clipboard, Primary };

// Whether the clipboard offers text. Throws ClipboardError when its owner does not answer.
bool hasText(Selection selection = Selection::Clipboard);

// Copies at most size - 1 bytes of the clipboard's text into buffer, then a zero byte, and returns the
// number of text bytes copied (0 when the clipboard holds no text). A cut may fall inside a character.
// size must be at least 1. Throws ClipboardError when the owner does not answer.
std::size_t getTextBuf(char* buffer, std::size_t size, Selection selection = Selection::Clipboard);

// How long an owner is given to answer, in milliseconds.
constexpr int answerTimeoutMs = 1000;

} // namespace Clipboard
