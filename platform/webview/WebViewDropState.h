#pragma once
// What decides where drops onto a web view go, kept on the view itself: whether the view leaves them to
// WebKit (RegisterAsDropTarget) and the host handler that its pages were given. The document sets these,
// drag and drop reads them; neither needs the other.
#include "platform/webview/DocHostUIHandler.h"

typedef struct _WebKitWebView WebKitWebView;

enum class WebViewTakesDrops { unset, yes, no };

void setWebViewTakesDrops(WebKitWebView* view, bool takesDrops);
WebViewTakesDrops webViewTakesDrops(WebKitWebView* view);

// The handler holds a reference while it is set; null withdraws it.
void setWebViewUIHandler(WebKitWebView* view, IDocHostUIHandler* handler);
// The handler set on any document of view, or null.
IDocHostUIHandler* webViewUIHandler(WebKitWebView* view);
