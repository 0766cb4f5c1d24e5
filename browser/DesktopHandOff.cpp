/*
 * Passes the address of a clicked link to a desktop program, at most once per click. The injected
 * script reports a click, onLinkClicked() keeps its address in clickedLink_, and offer() lets a
 * navigation through only if it matches, so the message has to arrive before the navigation is
 * offered. After that open() calls the opener directly, or ask() shows a dialog whose response
 * handler calls open(). At most one question stands at a time.
 */
#include "browser/DesktopHandOff.h"

#include "platform/core/WebAddress.h"
#include "platform/gobject/Guarded.h"
#include "platform/webview/PageMessage.h"
#include "webprocess/PageMessages.h"
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <utility>

namespace {
// Clicks are learnt in a world of our own in the top document: no page script can see the extension's function
// wordlarkLinkClicked there, fake a click (it would not be trusted) or change what the link element says.
constexpr const char* clickScript = R"js(
'use strict';
for (const type of ['click', 'auxclick'])
    window.addEventListener(type, (event) => {
        if (!event.isTrusted)
            return;
        const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement);
        wordlarkLinkClicked(link && link.href ? String(link.href) : '');
    }, true);
)js";

}

DesktopHandOff::DesktopHandOff(WebKitWebView* view)
    : view_(GObjectRef<WebKitWebView>::share(view)), opener_(&DesktopHandOff::openOnDesktop)
{
    g_signal_connect(view, "user-message-received", G_CALLBACK(onLinkClicked), this);
    // Injected at document start and listening in the capture phase, the script hears a click
    // before the page's own handlers can stop it.
    g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(clickScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pagemessages::clickWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
    // A question belongs to the page it was asked for.
    g_signal_connect_swapped(view, "load-changed", G_CALLBACK(+[](DesktopHandOff* self, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED)
            self->closeQuestion();
    }), this);
}

DesktopHandOff::~DesktopHandOff()
{
    // The dialog's handlers carry a bare pointer to this object, so the dialog has to go with it.
    closeQuestion();
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void DesktopHandOff::openOnDesktop(const std::string& uri)
{
    // Through the desktop's portal where there is one, so this works inside a sandbox and on Wayland too.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            // The callback uses nothing of a DesktopHandOff, which may be gone by the time the
            // launch completes.
            g_autoptr(GError) error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error))
                std::fprintf(stderr, "wordlark: %s\n", error->message);
        },
        nullptr);
}

int DesktopHandOff::onLinkClicked(WebKitWebView*, WebKitUserMessage* message, DesktopHandOff* self)
{
    const auto href = pageString(message, pagemessages::linkClick, pagemessages::linkBytes);
    if (!href)
        return FALSE;
    // Only the latest click counts: after clicks on tel:1 and then tel:2, a navigation to tel:1 is
    // not handed over.
    self->clickedLink_ = *href;
    return TRUE;
}

void DesktopHandOff::offer(WebKitNavigationAction* action)
{
    const char* requested = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = requested ? requested : "";
    // The empty test matters because clickedLink_ is itself empty before any click and after a
    // hand-over, and would otherwise equal an empty address.
    if (uri.empty() || !webkit_navigation_action_is_user_gesture(action) || uri != clickedLink_)
        return;
    // Used up before anything opens, so a second navigation to the same address needs a new click.
    clickedLink_.clear();
    const std::string scheme = schemeOf(uri);
    if (scheme == "http" || scheme == "https" || scheme == "mailto")
        open(uri);
    else
        ask(uri);
}

void DesktopHandOff::open(const std::string& uri)
{
    // An error must not unwind through WebKit's or GTK's C frames.
    guarded([&] { opener_(uri); });
}

void DesktopHandOff::ask(const std::string& uri)
{
    // Clears questionUri_, so uri must not refer to that member.
    closeQuestion();
    g_autoptr(GAppInfo) program = g_app_info_get_default_for_uri_scheme(schemeOf(uri).c_str());
    if (!program) {
        std::fprintf(stderr, "wordlark: no program opens %s\n", uri.c_str());
        return;
    }
    const std::string name = g_app_info_get_display_name(program);
    // For a view that is not inside a window this returns some other widget, hence the type test
    // before it becomes the parent.
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view_.get()));
    question_ = gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
        GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        ("このリンクを次のプログラムで開きますか: " + name).c_str());
    // The address goes in as an argument, not as the format, because an escape such as %20 would
    // be read as a directive.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s", uri.c_str());
    gtk_window_set_title(GTK_WINDOW(question_), "リンクを開く");
    gtk_dialog_add_button(GTK_DIALOG(question_), "キャンセル", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(question_), "開く", GTK_RESPONSE_ACCEPT);
    // Pressing Enter straight away declines.
    gtk_dialog_set_default_response(GTK_DIALOG(question_), GTK_RESPONSE_CANCEL);
    questionUri_ = uri;
    g_signal_connect(question_, "response", G_CALLBACK(+[](GtkWidget*, int response, DesktopHandOff* self) {
        // Copied first, because closeQuestion() clears the member.
        const std::string uri = self->questionUri_;
        self->closeQuestion();
        // Closing the dialog by its window frame gives a different response and so opens nothing.
        if (response == GTK_RESPONSE_ACCEPT)
            self->open(uri);
    }), this);
    // Gone with its window, which may close first.
    g_signal_connect_swapped(question_, "destroy", G_CALLBACK(+[](DesktopHandOff* self) { self->question_ = nullptr; }), this);
    gtk_widget_show(question_);
}

void DesktopHandOff::closeQuestion()
{
    if (GtkWidget* question = std::exchange(question_, nullptr)) {
        // Disconnected before the destroy, so that neither the response nor the destroy handler
        // runs for a dialog closed from here.
        g_signal_handlers_disconnect_by_data(question, this);
        gtk_widget_destroy(question);
    }
    questionUri_.clear();
}
