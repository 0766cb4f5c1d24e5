#include "platform/desktop/Clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const unansweredMessage =
    "クリップボードを開けません: クリップボードを持つプログラムが応答しません";

// One question to the owner. Shared between the asking side and GTK's callback, because the callback may
// come long after the asking side gave up (GTK itself waits about 30 s before it reports a failure).
struct Request {
    bool answered = false;
    bool abandoned = false;
    bool hasText = false;
    std::string text;
};
using SharedRequest = std::shared_ptr<Request>;

// Kept on the GtkClipboard object, so it lives exactly as long as the display's clipboard.
struct OwnerState {
    bool unanswered = false; // the present owner let a question time out
};

void ownerChanged(GtkClipboard*, GdkEvent*, gpointer state)
{
    static_cast<OwnerState*>(state)->unanswered = false;
}

GtkClipboard* desktopClipboard(Clipboard::Selection selection)
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    return gtk_clipboard_get_for_display(
        display, selection == Clipboard::Selection::Primary ? GDK_SELECTION_PRIMARY : GDK_SELECTION_CLIPBOARD);
}

OwnerState& ownerStateOf(GtkClipboard* clipboard)
{
    static const char key[] = "wordlark-owner-state";
    auto* state = static_cast<OwnerState*>(g_object_get_data(G_OBJECT(clipboard), key));
    if (!state) {
        state = new OwnerState;
        g_object_set_data_full(G_OBJECT(clipboard), key, state, [](gpointer p) { delete static_cast<OwnerState*>(p); });
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(ownerChanged), state);
    }
    return *state;
}

// Takes back the reference handed to GTK; for an abandoned question the answer only means the owner is done.
SharedRequest takeAnswer(GtkClipboard* clipboard, gpointer data)
{
    std::unique_ptr<SharedRequest> handed(static_cast<SharedRequest*>(data));
    SharedRequest request = *handed;
    if (request->abandoned) {
        ownerStateOf(clipboard).unanswered = false;
        return nullptr;
    }
    request->answered = true;
    return request;
}

void targetsReceived(GtkClipboard* clipboard, GdkAtom* targets, gint count, gpointer data)
{
    if (SharedRequest request = takeAnswer(clipboard, data))
        request->hasText = targets && gtk_targets_include_text(targets, count);
}

void textReceived(GtkClipboard* clipboard, const gchar* text, gpointer data)
{
    if (SharedRequest request = takeAnswer(clipboard, data)) {
        request->hasText = text != nullptr;
        if (text)
            request->text = text;
    }
}

// GTK's gtk_clipboard_wait_* would wait up to half a minute for a silent owner; this waits a bounded time.
void waitForAnswer(const Request& request)
{
    const gint64 deadline = g_get_monotonic_time() + gint64(Clipboard::answerTimeoutMs) * 1000;
    g_autoptr(GSource) wakeUp = g_timeout_source_new(Clipboard::answerTimeoutMs);
    g_source_set_callback(wakeUp, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
    g_source_attach(wakeUp, nullptr);
    while (!request.answered && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(wakeUp);
}

// After a timeout: the first question to time out reports it; one that overlapped it (asked from an event
// handled during the wait) finds the owner already reported and counts as no text.
void giveUp(OwnerState& owner, Request& request)
{
    request.abandoned = true;
    if (owner.unanswered)
        return;
    owner.unanswered = true;
    throw ClipboardError(unansweredMessage);
}

} // namespace

bool Clipboard::hasText(Selection selection)
{
    GtkClipboard* clipboard = desktopClipboard(selection);
    if (!clipboard)
        return false;
    OwnerState& owner = ownerStateOf(clipboard);
    if (owner.unanswered)
        return false;
    auto request = std::make_shared<Request>();
    gtk_clipboard_request_targets(clipboard, targetsReceived, new SharedRequest(request));
    waitForAnswer(*request);
    if (!request->answered)
        giveUp(owner, *request);
    return request->hasText;
}

std::size_t Clipboard::getTextBuf(char* buffer, std::size_t size, Selection selection)
{
    buffer[0] = '\0';
    GtkClipboard* clipboard = desktopClipboard(selection);
    if (!clipboard)
        return 0;
    OwnerState& owner = ownerStateOf(clipboard);
    if (owner.unanswered)
        return 0;
    auto request = std::make_shared<Request>();
    gtk_clipboard_request_text(clipboard, textReceived, new SharedRequest(request));
    waitForAnswer(*request);
    if (!request->answered)
        giveUp(owner, *request);
    const std::size_t length = std::min(request->text.size(), size - 1);
    std::memcpy(buffer, request->text.data(), length);
    buffer[length] = '\0';
    return length;
}
