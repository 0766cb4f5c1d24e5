#include "browser/NavigationPolicy.h"

#include "browser/DesktopHandOff.h"
#include "browser/MessagePage.h"
#include "platform/core/WebAddress.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace {

// Schemes that WebKit shows itself but that are no web page (or, for javascript:, no page at all).
bool isLocalScheme(const std::string& scheme)
{
    for (const char* local : {"file", "data", "blob", "about", "javascript", "filesystem", "resource"})
        if (scheme == local)
            return true;
    return false;
}
}

TopLevelVerdict topLevelVerdict(const std::string& uri)
{
    const std::string scheme = schemeOf(uri);
    if (scheme == "http" || scheme == "https" || isMessagePageUri(uri.c_str()))
        return TopLevelVerdict::show;
    if (scheme.empty() || isLocalScheme(scheme) || scheme == "wordlark")
        return TopLevelVerdict::refuse;
    return TopLevelVerdict::handToDesktop;
}

NavigationPolicy::NavigationPolicy(WebKitWebView* view, DesktopHandOff& handOff)
    : view_(GObjectRef<WebKitWebView>::share(view)), handOff_(handOff)
{
}

NavigationPolicy::~NavigationPolicy()
{
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

bool NavigationPolicy::decide(WebKitPolicyDecision* decision, int type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        // WebKit names no frame here, so only what never belongs in a frame either is settled now: another
        // program's scheme, handed over only as the address of a link that the user clicked.
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // An empty page has no response for the check below to see. Refused in frames too, where the frame
        // keeps the empty document it was made with, which is the same.
        if (schemeOf(uri) == "about" && uri.compare(0, 11, "about:blank") == 0) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (topLevelVerdict(uri) != TopLevelVerdict::handToDesktop)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        handOff_.offer(action);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The response knows whether it is the top-level page; frames may show local content as the page wishes.
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response))
            return FALSE;
        const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (topLevelVerdict(uri ? uri : "") != TopLevelVerdict::refuse)
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}
