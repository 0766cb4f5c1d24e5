#include "platform/webview/HtmlDocument.h"

#include "platform/webview/WebViewDropState.h"

#include <webkit2/webkit2.h>

ComPtr<IDispatch> HtmlDocument::create(WebKitWebView* view) { return ComPtr<IDispatch>(new HtmlDocument(view)); }

HtmlDocument::HtmlDocument(WebKitWebView* view) : view_(GObjectRef<WebKitWebView>::share(view)) {}

HtmlDocument::~HtmlDocument() = default;


HRESULT HtmlDocument::SetUIHandler(IDocHostUIHandler* handler)
{
    setWebViewUIHandler(view_.get(), handler);
    return S_OK;
}

IDocHostUIHandler* HtmlDocument::uiHandlerOf(WebKitWebView* view) { return webViewUIHandler(view); }
