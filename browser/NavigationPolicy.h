#pragma once
// What the view shows at its top level: web pages (http, https) and the program's own message pages. A page
// that takes the view to a local file, a data:, blob: or about: address is refused; an address of any other
// scheme (mailto:, tel: …) belongs to another program: a click on it may hand it to the desktop, and the view
// stays on its page either way, so no error page takes the result page's place.
#include "platform/gobject/GObjectRef.h"

#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

enum class TopLevelVerdict { show, refuse, handToDesktop };

// The verdict for a top-level address, by its scheme alone.
TopLevelVerdict topLevelVerdict(const std::string& uri);

class DesktopHandOff;

class NavigationPolicy {
public:
    // Decides view's navigations for as long as this object lives; other programs' addresses go to handOff.
    NavigationPolicy(WebKitWebView* view, DesktopHandOff& handOff);
    ~NavigationPolicy();
    NavigationPolicy(const NavigationPolicy&) = delete;
    NavigationPolicy& operator=(const NavigationPolicy&) = delete;

    // Its step of the view's policy chain (platform/webview/PolicyChain): true when it decided.
    bool decide(WebKitPolicyDecision* decision, int type);

private:

    GObjectRef<WebKitWebView> view_;
    DesktopHandOff& handOff_;
};
