/*
 * Keeps a drop setting and a UI handler as data on the web view itself, so that they last as long
 * as the view.
 */
#include "platform/webview/WebViewDropState.h"

#include <glib-object.h>

namespace {
constexpr const char* takesDropsKey = "wordlark-takes-drops";
constexpr const char* uiHandlerKey = "wordlark-doc-host-ui-handler";

void releaseHandler(gpointer handler) { static_cast<IDocHostUIHandler*>(handler)->Release(); }
}

void setWebViewTakesDrops(WebKitWebView* view, bool takesDrops)
{
    const WebViewTakesDrops state = takesDrops ? WebViewTakesDrops::yes : WebViewTakesDrops::no;
    g_object_set_data(G_OBJECT(view), takesDropsKey, GINT_TO_POINTER(int(state)));
}

WebViewTakesDrops webViewTakesDrops(WebKitWebView* view)
{
    return WebViewTakesDrops(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), takesDropsKey)));
}

// The handler belongs to the view, so that it serves every page the view loads next until replaced.
void setWebViewUIHandler(WebKitWebView* view, IDocHostUIHandler* handler)
{
    // The new reference is taken before the old one is released, so setting the same handler again
    // cannot free it in between.
    if (handler)
        handler->AddRef();
    g_object_set_data_full(G_OBJECT(view), uiHandlerKey, handler, handler ? releaseHandler : nullptr);
}

IDocHostUIHandler* webViewUIHandler(WebKitWebView* view)
{
    // Null when none is set; the caller gets no reference of its own.
    return static_cast<IDocHostUIHandler*>(g_object_get_data(G_OBJECT(view), uiHandlerKey));
}
