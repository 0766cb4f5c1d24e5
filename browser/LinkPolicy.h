#pragma once
// Where links go: a link that asks for a new window (target=_blank, window.open from a click) opens in the view
// itself; Ctrl+click and middle click hand the link to the desktop's browser; window.open without a user
// gesture is ignored.
#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _GtkWidget GtkWidget;

class LinkPolicy {
public:
    using Opener = std::function<void(const std::string& uri)>;

    explicit LinkPolicy(WebKitWebView* view);
    ~LinkPolicy();
    LinkPolicy(const LinkPolicy&) = delete;
    LinkPolicy& operator=(const LinkPolicy&) = delete;

    // Who opens an address on the desktop (tests put a recorder here).
    void setDesktopOpener(Opener opener) { openOnDesktop_ = std::move(opener); }
    // The desktop's handler for uri's scheme (its web browser for http and https).
    static void openOnDesktop(const std::string& uri);

    // Its step of the view's policy chain (platform/webview/PolicyChain): true when it decided.
    bool decide(WebKitPolicyDecision* decision, int type);

private:
    bool handToDesktop(WebKitNavigationAction* action);
    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, LinkPolicy* self);

    WebKitWebView* view_;
    Opener openOnDesktop_;
};
