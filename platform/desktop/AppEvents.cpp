#include "platform/desktop/AppEvents.h"

#include "platform/gobject/Guarded.h"
#include <glibmm/exceptionhandler.h>
#include <gtkmm/window.h>

#include <cstring>
#include <string>

namespace {
// While the input method is asked about a Ctrl key, notes whether all it did was to commit the key's own
// character (as GTK's XIM module does for every key when no input method server composes), and keeps that
// character out of the text: such a key is not the method's, and the control asks again if no shortcut takes it.
class EchoWatch {
public:
    EchoWatch(GtkWidget* control, const GdkEventKey* event)
    {
        if (!(event->state & GDK_CONTROL_MASK))
            return;
        const gunichar character = gdk_keyval_to_unicode(event->keyval);
        if (!character)
            return;
        echo_.resize(6);
        echo_.resize(std::size_t(g_unichar_to_utf8(character, echo_.data())));
        if (GTK_IS_ENTRY(control)) {
            source_ = G_OBJECT(control);
            handler_ = g_signal_connect(source_, "insert-text", G_CALLBACK(onEntryInsert), this);
        } else if (GTK_IS_TEXT_VIEW(control)) {
            source_ = G_OBJECT(gtk_text_view_get_buffer(GTK_TEXT_VIEW(control)));
            handler_ = g_signal_connect(source_, "insert-text", G_CALLBACK(onBufferInsert), this);
        }
    }
    ~EchoWatch()
    {
        if (handler_)
            g_signal_handler_disconnect(source_, handler_);
    }
    EchoWatch(const EchoWatch&) = delete;
    EchoWatch& operator=(const EchoWatch&) = delete;

    bool onlyEchoed() const { return echoed_ && !otherText_; }

private:
    void inserting(const char* text, int length, const char* signal)
    {
        const std::string inserted(text, length < 0 ? std::strlen(text) : std::size_t(length));
        if (inserted == echo_ && !echoed_ && !otherText_) {
            echoed_ = true;
            g_signal_stop_emission_by_name(source_, signal);
        } else
            otherText_ = true;
    }
    static void onEntryInsert(GtkEditable*, const char* text, int length, int*, EchoWatch* self)
    {
        self->inserting(text, length, "insert-text");
    }
    static void onBufferInsert(GtkTextBuffer*, GtkTextIter*, const char* text, int length, EchoWatch* self)
    {
        self->inserting(text, length, "insert-text");
    }

    std::string echo_;
    GObject* source_ = nullptr;
    gulong handler_ = 0;
    bool echoed_ = false;
    bool otherText_ = false;
};

// The focused text control's input method sees the key before the program does, so that keys it takes while
// composing (Enter confirming, Ctrl keys, its own on/off key) never become shortcuts or searches. The
// control's own handler asks it again for keys that go on; that second question is GTK's documented pattern.
bool inputMethodTakes(GtkWindow* window, GdkEventKey* event)
{
    GtkWidget* focus = gtk_window_get_focus(window);
    const bool entry = GTK_IS_ENTRY(focus) && gtk_editable_get_editable(GTK_EDITABLE(focus));
    const bool textView = GTK_IS_TEXT_VIEW(focus) && gtk_text_view_get_editable(GTK_TEXT_VIEW(focus));
    if (!entry && !textView)
        return false;
    const EchoWatch watch(focus, event);
    const bool taken = entry ? gtk_entry_im_context_filter_keypress(GTK_ENTRY(focus), event)
                             : gtk_text_view_im_context_filter_keypress(GTK_TEXT_VIEW(focus), event);
    return taken && !watch.onlyEchoed();
}

std::uint16_t virtualKeyOfKeyval(guint keyval)
{
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9)
        return static_cast<std::uint16_t>(0x30 + (keyval - GDK_KEY_0));
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z)
        return static_cast<std::uint16_t>(0x41 + (keyval - GDK_KEY_a));
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z)
        return static_cast<std::uint16_t>(0x41 + (keyval - GDK_KEY_A));
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9)
        return static_cast<std::uint16_t>(0x60 + (keyval - GDK_KEY_KP_0));
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24)
        return static_cast<std::uint16_t>(0x70 + (keyval - GDK_KEY_F1));
    switch (keyval) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return 0x09;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return 0x0D;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return 0x10;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return 0x11;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return 0x12;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Left: return 0x25;
    case GDK_KEY_Up: return 0x26;
    case GDK_KEY_Right: return 0x27;
    case GDK_KEY_Down: return 0x28;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Delete: return 0x2E;
    default: return 0;
    }
}
}

std::uint16_t virtualKeyOf(const GdkEventKey* event)
{
    // A virtual-key code names the key, not the character: Ctrl+Shift+1 is still code 0x31.
    guint unshifted = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0), event->group,
            &unshifted, nullptr, nullptr, nullptr))
        unshifted = event->keyval;
    const std::uint16_t code = virtualKeyOfKeyval(unshifted);
    return code ? code : virtualKeyOfKeyval(event->keyval);
}

AppEvents::AppEvents()
{
    // Every toplevel of the program counts, message boxes included, so the focus changes of all windows are watched.
    const guint focusIn = g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    const guint focusOut = g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET);
    focusInHook_ = g_signal_add_emission_hook(focusIn, 0, GSignalEmissionHook(onFocusChange), this, nullptr);
    focusOutHook_ = g_signal_add_emission_hook(focusOut, 0, GSignalEmissionHook(onFocusChange), this, nullptr);
}

AppEvents::~AppEvents()
{
    g_signal_remove_emission_hook(g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET), focusInHook_);
    g_signal_remove_emission_hook(g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET), focusOutHook_);
    if (checkSource_)
        g_source_remove(checkSource_);
}

void AppEvents::attach(Gtk::Window& window)
{
    GtkWindow* gtkWindow = window.gobj();
    window.signal_key_press_event().connect(
        [this, gtkWindow](GdkEventKey* event) { return onKeyPress(gtkWindow, event); }, false);
}

bool AppEvents::onKeyPress(GtkWindow* window, GdkEventKey* event)
{
    if (inputMethodTakes(window, event))
        return true;
    ShortCutMessage message;
    message.keyCode = virtualKeyOf(event);
    message.controlDown = (event->state & GDK_CONTROL_MASK) != 0;
    bool handled = false;
    shortCut_.emit(message, handled);
    return handled;
}

int AppEvents::onFocusChange(void*, unsigned, const void* params, void* self)
{
    GObject* target = G_OBJECT(g_value_get_object(static_cast<const GValue*>(params)));
    auto* events = static_cast<AppEvents*>(self);
    // The hook runs before the window updates is-active, and going from one of our windows to another passes a
    // moment where none is active: judge once the pending focus changes are all handled.
    if (GTK_IS_WINDOW(target) && !events->checkSource_)
        events->checkSource_ = g_idle_add(GSourceFunc(checkActive), events);
    return TRUE; // stay installed
}

int AppEvents::checkActive(void* self)
{
    auto* events = static_cast<AppEvents*>(self);
    events->checkSource_ = 0;
    bool anyActive = false;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next)
        anyActive = anyActive || gtk_window_is_active(GTK_WINDOW(item->data));
    g_list_free(toplevels);
    const bool becameActive = anyActive && !events->applicationActive_;
    events->applicationActive_ = anyActive;
    if (becameActive) {
        // An error must not unwind through GLib's C frames: it goes to the application's error display here.
        guarded([&] { events->activate_.emit(); });
    }
    return G_SOURCE_REMOVE;
}
