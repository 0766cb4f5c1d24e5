#pragma once
// The web engine's context that the program's views share: WebKit's data in the user's folders for this program
// (cookies kept across starts, so that a site's consent choice or language stays; local storage and the like under
// $XDG_DATA_HOME/wordlark, the cache under $XDG_CACHE_HOME/wordlark, whatever the executable is called: WebKit
// would name them after it), the web-process sandbox on, and the program's own schemes for its message pages and the kept copies of result pages.
#include "platform/gobject/GObjectRef.h"

typedef struct _WebKitWebContext WebKitWebContext;

class WebContext {
public:
    WebContext();

    // For the views: WebView(container, context.get(), &WebContext::isOwnPage).
    WebKitWebContext* get() const { return context_.get(); }
    // Whether uri (may be null) is one of the program's own pages, which are never a site's document.
    static bool isOwnPage(const char* uri);

private:
    GObjectRef<WebKitWebContext> context_;
};
