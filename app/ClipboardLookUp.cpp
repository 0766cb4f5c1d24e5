#include "app/ClipboardLookUp.h"

#include "app/WordBox.h"
#include "platform/core/StartTimeline.h"
#include "settings/Preferences.h"

#include <glibmm/exceptionhandler.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <utility>

namespace {
// Whether this program holds the keyboard grab: one of its menus or drop-down lists is open.
bool keyboardGrabbedHere(Gtk::Window& window)
{
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window.gobj()));
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    return keyboard && gdk_display_device_is_grabbed(display, keyboard);
}
}

ClipboardLookUp::ClipboardLookUp(Gtk::Window& window, WordBox& wordBox, std::function<void()> search)
    : window_(window), wordBox_(wordBox), search_(std::move(search)), hold_(window)
{
    // Otherwise picking a word from the history list would hand the word box to the clipboard's word.
    activeChanged_ = window_.property_is_active().signal_changed().connect(sigc::mem_fun(*this, &ClipboardLookUp::activeChanged));
    // The word box's focus-in as the popup closes comes before the window's is-active.
    focusIn_ = wordBox_.entry().signal_focus_in_event().connect([this](GdkEventFocus*) {
        if (!deactivatedByOwnPopup_)
            run();
        return false;
    });
}

ClipboardLookUp::~ClipboardLookUp()
{
    activeChanged_.disconnect();
    focusIn_.disconnect();
}

void ClipboardLookUp::activeChanged()
{
    if (!window_.is_active()) {
        deactivatedByOwnPopup_ = keyboardGrabbedHere(window_);
        return;
    }
    if (std::exchange(deactivatedByOwnPopup_, false))
        return;
    // Property notifications do not catch errors, which must not unwind through GObject's C frames.
    try {
        run();
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

void ClipboardLookUp::run()
{
    bool taken = false;
    if (Preferences::instance().readClipboard() && !hold_.holding()) {
        const std::string text = selectionWord(Clipboard::Selection::Clipboard);
        markStart("clipboard answered");
        taken = wordBox_.acceptLetters(text);
    }
    // When the focus was elsewhere, the word box's focus-in runs this routine again in here; the broker drops
    // the outer run's repeated search.
    wordBox_.entry().grab_focus();
    if (taken && Preferences::instance().searchOnFocus())
        search_();
}

void ClipboardLookUp::lookUpHandedWord(const std::string& word)
{
    hold_.holdForNextActivation();
    wordBox_.setText(word);
    search_();
}

void ClipboardLookUp::lookUpHandedSelection(Clipboard::Selection selection)
{
    hold_.holdForNextActivation();
    if (wordBox_.acceptLetters(selectionWord(selection)))
        search_();
}
