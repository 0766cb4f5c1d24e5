/*
 * Holds at most one request until the window is active, then reads the selection and passes its
 * text to lookUp_. The activation routine and the timer both end in runPending(), and whichever
 * comes first takes the request, leaving nothing for the other.
 */
#include "app/HandedSelection.h"

#include "app/WordBox.h"
#include "search/WordRules.h"

#include <glibmm/main.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

namespace {
// Set while the owner is asked, also when the asking throws.
struct ReadingFlag {
    explicit ReadingFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ReadingFlag() { flag_ = false; }
    bool& flag_;
};
}

HandedSelection::HandedSelection(
    Gtk::Window& window, Gtk::Widget& wordBox, std::function<void(const std::string&)> lookUp)
    : window_(window), wordBox_(wordBox), lookUp_(std::move(lookUp))
{
}

// The timer's callback holds this, so it must not outlive the object.
HandedSelection::~HandedSelection() { waitOver_.disconnect(); }

void HandedSelection::lookUp(Clipboard::Selection selection, bool clipboardWhenEmpty)
{
    const Request request{selection, clipboardWhenEmpty};
    if (window_.is_active()) {
        pending_.reset();
        waitOver_.disconnect();
        read(request);
        return;
    }
    pending_ = request;
    // A replacing request gets the full wait again, not the rest of the old one.
    waitOver_.disconnect();
    waitOver_ = Glib::signal_timeout().connect([this] {
        runPending();
        return false;
    }, focusWaitMs);
}

bool HandedSelection::runPending()
{
    if (!pending_)
        return false;
    const Request request = *pending_;
    // Cleared before reading: events run during read(), and an activation among them must not find
    // the same request again.
    pending_.reset();
    waitOver_.disconnect();
    read(request);
    return true;
}

bool HandedSelection::ownSelection(Clipboard::Selection selection) const
{
    if (selection != Clipboard::Selection::Primary)
        return false;
    GtkClipboard* primary = gtk_widget_get_clipboard(const_cast<GtkWidget*>(wordBox_.gobj()), GDK_SELECTION_PRIMARY);
    return gtk_clipboard_get_owner(primary) == G_OBJECT(wordBox_.gobj());
}

void HandedSelection::read(const Request& request)
{
    std::string text;
    {
        const ReadingFlag flag(reading_);
        text = ownSelection(request.selection) ? std::string() : selectionWord(request.selection);
        // Trimming serves the test only; the text goes on as it was read.
        if (request.clipboardWhenEmpty && !isLookUpWord(trimToLetters(text)))
            text = selectionWord(Clipboard::Selection::Clipboard);
    }
    // The flag is down again here, so the look-up may move the focus.
    lookUp_(text);
}
