#include "app/ClipboardLookUp.h"

#include "app/WordBox.h"
#include "platform/core/StartTimeline.h"
#include "platform/gobject/Guarded.h"
#include "settings/Preferences.h"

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

ClipboardLookUp::ClipboardLookUp(
    Gtk::Window& window, WordBox& wordBox, const Preferences& preferences,
    std::function<void(const std::string& word)> search)
    : window_(window), wordBox_(wordBox), preferences_(preferences), search_(std::move(search)), hold_(window),
      handed_(window, wordBox.entry(), [this](const std::string& text) {
          if (wordBox_.acceptLetters(text))
              search_(wordBox_.text());
      })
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
    guarded([this] { run(); });
}

void ClipboardLookUp::run()
{
    if (handed_.reading())
        return; // the run that reads it moves the focus once it has the text
    bool taken = false;
    // A selection handed over while the window was elsewhere is read now, before the word box takes the focus
    // and with it the primary selection; it stands in for the clipboard's word.
    if (!handed_.runPending() && preferences_.readClipboard() && !hold_.holding()) {
        const std::string text = selectionWord(Clipboard::Selection::Clipboard);
        markStart("clipboard answered");
        taken = wordBox_.acceptLetters(text);
    }
    // When the focus was elsewhere, the word box's focus-in runs this routine again in here; the broker drops
    // the outer run's repeated search.
    wordBox_.entry().grab_focus();
    if (taken && preferences_.searchOnFocus())
        search_(wordBox_.text());
    ran_.emit();
}

void ClipboardLookUp::lookUpHandedWord(const std::string& word)
{
    hold_.holdForNextActivation();
    // Asked for first: the word box takes the word once the page is on its way.
    search_(word);
}

void ClipboardLookUp::lookUpHandedSelection(Clipboard::Selection selection, bool clipboardWhenEmpty)
{
    hold_.holdForNextActivation();
    handed_.lookUp(selection, clipboardWhenEmpty);
}
