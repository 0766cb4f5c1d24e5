#include "browser/LinkPolicy.h"

#include "platform/core/WebAddress.h"

#include "browser/DesktopHandOff.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {
constexpr unsigned middleButton = 2;
}

LinkPolicy::LinkPolicy(WebKitWebView* view, DesktopHandOff& handOff) : view_(view), handOff_(handOff)
{
    g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
}

LinkPolicy::~LinkPolicy() { g_signal_handlers_disconnect_by_data(view_, this); }

bool LinkPolicy::handToDesktop(WebKitNavigationAction* action)
{
    const bool wantsOwnBrowser = webkit_navigation_action_get_mouse_button(action) == middleButton
        || (webkit_navigation_action_get_modifiers(action) & GDK_CONTROL_MASK);
    if (!wantsOwnBrowser || !webkit_navigation_action_is_user_gesture(action))
        return false;
    handOff_.offer(action);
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
    if (uri && isWebAddress(uri))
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
