#pragma once
// Where links go: a link that asks for a new window (target=_blank, window.open from a click) opens in the view
// itself; Ctrl+click and middle click hand the link to the desktop's browser; window.open without a user
// gesture is ignored.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _GtkWidget GtkWidget;

class DesktopHandOff;

class LinkPolicy {
public:
    // Links for the desktop go through handOff.
    LinkPolicy(WebKitWebView* view, DesktopHandOff& handOff);
    ~LinkPolicy();
    LinkPolicy(const LinkPolicy&) = delete;
    LinkPolicy& operator=(const LinkPolicy&) = delete;

    // Its step of the view's policy chain (platform/webview/PolicyChain): true when it decided.
    bool decide(WebKitPolicyDecision* decision, int type);

private:
    bool handToDesktop(WebKitNavigationAction* action);
    static GtkWidget* onCreate(WebKitWebView* view, WebKitNavigationAction* action, LinkPolicy* self);

    WebKitWebView* view_;
    DesktopHandOff& handOff_;
};
