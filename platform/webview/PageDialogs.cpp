/*
 * Shows a page's script dialogs as GTK windows without blocking, and gives WebKit the result when
 * they close. onScriptDialog either answers at once or adds an entry to open_. A button press,
 * through onResponse, and closeAll both end in answer, which takes the entry out, passes the
 * result on and destroys the window. opened and closed bracket each wait, the print dialog's
 * included, and keep the clock that waitingTime reads.
 */
#include "platform/webview/PageDialogs.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace {
// A dialog this soon after the page's previous one offers to show no more.
constexpr std::int64_t repeatedWithin = 3 * G_USEC_PER_SEC;

GtkWindow* windowOf(WebKitWebView* view)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    return GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}
}

PageDialogs::PageDialogs(WebKitWebView* view) : view_(view)
{
    g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(view_, "print", G_CALLBACK(onPrint), this);
    // Swapped, so that the object comes first and the lambda can leave out the signal's own
    // arguments.
    g_signal_connect_swapped(view_, "web-process-terminated", G_CALLBACK(+[](PageDialogs* self) { self->closeAll(); }), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, PageDialogs* self) {
        if (event == WEBKIT_LOAD_STARTED)
            self->closeAll();
        // Until then the page that goes may still open dialogs, and one open would keep the next page away.
        if (event == WEBKIT_LOAD_COMMITTED) {
            // Both values belong to one page: a ticked check box or a recent dialog must not
            // affect the next.
            self->answerAtOnce_ = false;
            self->lastClosedAt_ = 0;
        }
    }), this);
}

PageDialogs::~PageDialogs()
{
    closeAll();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void PageDialogs::closeAll()
{
    // Each call takes its entry out of open_, which ends the loop; the newest dialog goes first.
    while (!open_.empty())
        answer(open_.back().window, false);
}

void PageDialogs::leavingPage()
{
    closeAll();
    answerAtOnce_ = true;
}

int PageDialogs::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, PageDialogs* self)
{
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        // TRUE lets the page go. This comes before the answerAtOnce_ test, which would refuse a
        // confirmation.
        webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
        return TRUE;
    }
    // Not kept, the dialog is answered as the handler returns: as cancelled, with no text.
    if (self->answerAtOnce_) {
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
        return TRUE;
    }
    const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
    // The page's message is an argument, not the format, so a percent sign in it is shown as it
    // is.
    GtkWidget* window = gtk_message_dialog_new(windowOf(view), GTK_DIALOG_DESTROY_WITH_PARENT,
        asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(dialog));
    gtk_window_set_title(GTK_WINDOW(window), "ページからのメッセージ");
    if (asks)
        gtk_dialog_add_button(GTK_DIALOG(window), "キャンセル", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(window), "OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    GtkWidget* entry = nullptr;
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        entry = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
        // Enter in the field presses the default button, OK.
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))), entry);
        gtk_widget_show(entry);
    }
    GtkWidget* showNoMore = nullptr;
    // Zero means that no dialog of this page has closed yet. A dialog 2 seconds after the last
    // gets the check box, one after exactly 3 seconds does not.
    if (self->lastClosedAt_ && g_get_monotonic_time() - self->lastClosedAt_ < repeatedWithin) {
        showNoMore = gtk_check_button_new_with_label("このページのダイアログをこれ以上表示しない");
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))), showNoMore);
        gtk_widget_show(showNoMore);
    }
    g_signal_connect(window, "response", G_CALLBACK(onResponse), self);
    // The reference keeps the dialog unanswered after this handler returns; answer gives it back.
    self->open_.push_back({webkit_script_dialog_ref(dialog), window, entry, showNoMore});
    self->opened();
    gtk_widget_show(window);
    return TRUE; // answered when the dialog closes
}

int PageDialogs::onPrint(WebKitWebView* view, WebKitPrintOperation* operation, PageDialogs* self)
{
    // The call below returns only when the print dialog is closed, so the whole wait lies between
    // opened and closed.
    self->opened();
    webkit_print_operation_run_dialog(operation, windowOf(view));
    self->closed();
    return TRUE;
}

void PageDialogs::onResponse(GtkWidget* window, int response, PageDialogs* self)
{
    // Closing the window without a button counts as cancelled too.
    self->answer(window, response == GTK_RESPONSE_OK);
}

void PageDialogs::answer(GtkWidget* window, bool confirmed)
{
    const auto found = std::find_if(open_.begin(), open_.end(), [window](const Open& open) { return open.window == window; });
    if (found == open_.end())
        return;
    // Copied because erase invalidates found, and erased first so that a second call for this
    // window finds nothing.
    const Open open = *found;
    open_.erase(found);
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(open.dialog);
    // The entry's text is read while its window still exists; a cancelled prompt is given no text.
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM)
        webkit_script_dialog_confirm_set_confirmed(open.dialog, confirmed);
    else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && confirmed)
        webkit_script_dialog_prompt_set_text(open.dialog, gtk_entry_get_text(GTK_ENTRY(open.entry)));
    if (open.showNoMore && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(open.showNoMore)))
        answerAtOnce_ = true;
    lastClosedAt_ = g_get_monotonic_time();
    // The result must be set by now, since closing lets the waiting script go on with it.
    webkit_script_dialog_close(open.dialog);
    webkit_script_dialog_unref(open.dialog);
    gtk_widget_destroy(open.window);
    closed();
}

void PageDialogs::opened()
{
    if (waitingCount_++ == 0)
        waitingSince_ = g_get_monotonic_time();
}

void PageDialogs::closed()
{
    // Overlapping dialogs count once: open from 10 to 15 and from 12 to 18 seconds, they add 8,
    // not 11.
    if (--waitingCount_ == 0)
        waitedBefore_ += g_get_monotonic_time() - waitingSince_;
}

std::int64_t PageDialogs::waitingTime() const
{
    return waitedBefore_ + (waitingCount_ > 0 ? g_get_monotonic_time() - waitingSince_ : 0);
}
