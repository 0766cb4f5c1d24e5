#pragma once
// Every key the program keeps for itself, in one table (Shortcuts.cpp), tried from its top: the tab rule comes
// first, so a key added later acts only where it selects no tab. A key that no row keeps goes on to the focused
// control, whose input method has seen it first (pasting and copying work there).
//
// To add a key: a Command here, a row in the table, and in MainForm `shortcuts_.on(Command::X, [this] { … });`.
// A command without a handler keeps no key.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sigc++/connection.h>

namespace Gtk {
class Window;
}
class AppEvents;
struct ShortCutMessage;
typedef struct _GdkEventKey GdkEventKey;

enum class Command {
    ReenterWordBox, // Ctrl+Tab
    SelectTab,      // Ctrl with the key whose code, counted from that of the digit 1, is a tab's index
    ZoomIn,
    ZoomOut,
    ZoomReset,
    Find,
    Back,
    Forward,
    Copy,      // the page's selection; elsewhere the focused control keeps the key
    SelectAll, // likewise
    History,   // the history window
};

// Which of the program's keys a row looks at.
enum class KeyScope {
    AnyWindow,  // in every window of the program (the shortcut event), by the key's virtual-key code and Ctrl
    MainWindow, // in the main window, after the rows above, by the key's meaning and Ctrl/Alt
    Page,       // likewise, only while the page has the focus
};

// A key press as the table reads it.
struct Key {
    std::uint16_t keyCode = 0; // the virtual-key code, regardless of Shift (digits 0x30.., letters 0x41..)
    unsigned keyval = 0;       // the key's meaning (GDK), in lower case; 0 where only the code is known
    bool control = false;
    bool alt = false;
};

// Where the key was pressed.
struct KeyPlace {
    KeyScope scope = KeyScope::AnyWindow; // AnyWindow: the shortcut event; otherwise the main window's own keys
    bool pageHasFocus = false;
    int tabCount = 0;
};

struct Shortcut {
    Command command;
    int tabIndex = -1; // for SelectTab
};

// The first row of that scope that keeps the key (MainWindow includes the Page rows while the page has the focus).
std::optional<Shortcut> shortcutFor(const Key& key, const KeyPlace& place);

// The key that selects the tab at tabIndex, as a user reads it ("Ctrl+1", "Ctrl+A"); empty when none does.
std::string tabKeyName(int tabIndex);

// The main window's keys as the table reads them.
Key keyOf(const GdkEventKey* event);
Key keyOf(const ShortCutMessage& message);

// Reads the program's keys and runs the handlers of the commands they name.
class Shortcuts {
public:
    // events: every window's keys; window: the main window, whose own keys come after the shortcut event.
    // Attaches events to the window first: its rows come before the main window's own.
    Shortcuts(AppEvents& events, Gtk::Window& window, std::function<int()> tabCount, std::function<bool()> pageHasFocus);
    ~Shortcuts();
    Shortcuts(const Shortcuts&) = delete;
    Shortcuts& operator=(const Shortcuts&) = delete;

    void on(Command command, std::function<void()> handler);
    void onSelectTab(std::function<void(int tabIndex)> handler);

private:
    bool run(const Key& key, KeyScope scope);

    std::function<int()> tabCount_;
    std::function<bool()> pageHasFocus_;
    std::function<void()> handlers_[int(Command::History) + 1];
    std::function<void(int)> selectTab_;
    sigc::connection shortCutEvent_;
    sigc::connection windowKeys_;
};
