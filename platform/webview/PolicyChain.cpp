/*
 * Runs a view's policies in list order from one signal handler until one returns true.
 */
#include "platform/webview/PolicyChain.h"

#include "platform/gobject/Guarded.h"

#include <webkit2/webkit2.h>

PolicyChain::PolicyChain(WebKitWebView* view, std::vector<Policy> policies) : view_(view), policies_(std::move(policies))
{
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
}

PolicyChain::~PolicyChain() { g_signal_handlers_disconnect_by_data(view_, this); }

int PolicyChain::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, PolicyChain* self)
{
    for (const Policy& policy : self->policies_)
        if (guarded([&] { return policy(decision, type); }, false))
            return TRUE;
    // Reached with an empty list too; FALSE lets WebKit's default handling go on.
    return FALSE;
}
