#include "browser/LinkPolicy.h"

#include <glibmm/exceptionhandler.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

namespace {
constexpr unsigned middleButton = 2;
}

LinkPolicy::LinkPolicy(WebKitWebView* view) : view_(view), openOnDesktop_(&LinkPolicy::openOnDesktop)
{
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
}

LinkPolicy::~LinkPolicy() { g_signal_handlers_disconnect_by_data(view_, this); }

void LinkPolicy::openOnDesktop(const std::string& uri)
{
    // Through the desktop's portal where there is one, so this works inside a sandbox and on Wayland too.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                std::fprintf(stderr, "wordlark: %s\n", error->message);
                g_error_free(error);
            }
        },
        nullptr);
}

bool LinkPolicy::handToDesktop(WebKitNavigationAction* action)
{
    const bool wantsOwnBrowser = webkit_navigation_action_get_mouse_button(action) == middleButton
        || (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK);
    if (!wantsOwnBrowser || !webkit_navigation_action_is_user_gesture(action))
        return false;
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && *uri) {
        // An error must not unwind through WebKit's C frames.
        try {
            openOnDesktop_(uri);
        } catch (...) {
            Glib::exception_handlers_invoke();
        }
    }
    return true;
}

GtkWidget* LinkPolicy::onCreate(WebKitWebView*, WebKitNavigationAction* action, LinkPolicy* self)
{
    // No second window: a new window's page opens in the view, and only when the user asked for it.
    if (!webkit_navigation_action_is_user_gesture(action) || self->handToDesktop(action))
        return nullptr;
    // Loaded through the API, the address would skip WebKit's check that keeps pages off local content and the
    // program's own pages, so only web pages are opened. A window opened empty for the page to write into would
    // only blank the result page here.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && (g_ascii_strncasecmp(uri, "http://", 7) == 0 || g_ascii_strncasecmp(uri, "https://", 8) == 0))
        webkit_web_view_load_request(self->view_, webkit_navigation_action_get_request(action));
    return nullptr;
}

bool LinkPolicy::decide(WebKitPolicyDecision* decision, int type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
        || !handToDesktop(action))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}
