#pragma once
// The view's policy decisions (a navigation, a new window, a response) asked of the program's policies one after
// another, in the order they were given; the first that decides ends the chain, and what none decides WebKit
// decides as usual. One handler instead of one per policy, so that the order is the list's, written where the
// chain is made, not the order in which units happened to connect.
#include <functional>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

class PolicyChain {
public:
    // Decides (ignores, uses, downloads) the decision of type (a WebKitPolicyDecisionType) and returns true, or
    // leaves it to the next policy and returns false.
    using Policy = std::function<bool(WebKitPolicyDecision* decision, int type)>;

    PolicyChain(WebKitWebView* view, std::vector<Policy> policies);
    // The step of a unit that decides through its decide(decision, type).
    template <typename Unit>
    static Policy step(Unit& unit)
    {
        return [&unit](WebKitPolicyDecision* decision, int type) { return unit.decide(decision, type); };
    }

    ~PolicyChain();
    PolicyChain(const PolicyChain&) = delete;
    PolicyChain& operator=(const PolicyChain&) = delete;

private:
    static int onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, PolicyChain* self);

    WebKitWebView* view_;
    std::vector<Policy> policies_;
};
