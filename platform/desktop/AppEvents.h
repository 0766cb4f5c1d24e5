#pragma once
// Application-wide events: the program becoming active, and keys seen before the focused control (after its
// input method).
#include <cstdint>
#include <sigc++/signal.h>

namespace Gtk {
class Window;
}
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GtkWindow GtkWindow;

// A key press as the shortcut event reports it.
struct ShortCutMessage {
    std::uint16_t keyCode = 0; // the virtual-key code of the key, regardless of Shift (digits 0x30.., letters 0x41..)
    bool controlDown = false;  // Ctrl was held as the key went down
};

// The virtual-key code of a GDK key press, from the key's unshifted meaning; 0 for a key without one.
std::uint16_t virtualKeyOf(const GdkEventKey* event);

class AppEvents {
public:
    AppEvents();
    ~AppEvents();
    AppEvents(const AppEvents&) = delete;
    AppEvents& operator=(const AppEvents&) = delete;

    // The window's key presses raise the shortcut event before its focused control sees them, once the focused
    // text control's input method has declined them.
    void attach(Gtk::Window& window);

    // Raised when one of the program's windows becomes active while none was (the user came from elsewhere).
    sigc::signal<void()>& signalActivate() { return activate_; }
    // Set handled to keep the key from the focused control.
    using ShortCutSignal = sigc::signal<void(const ShortCutMessage&, bool&)>;
    ShortCutSignal& signalShortCut() { return shortCut_; }

    bool applicationActive() const { return applicationActive_; }

private:
    static int onFocusChange(void* hint, unsigned count, const void* params, void* self);
    static int checkActive(void* self);
    bool onKeyPress(GtkWindow* window, GdkEventKey* event);

    sigc::signal<void()> activate_;
    ShortCutSignal shortCut_;
    bool applicationActive_ = false;
    unsigned checkSource_ = 0;
    unsigned focusInHook_ = 0;
    unsigned focusOutHook_ = 0;
};
