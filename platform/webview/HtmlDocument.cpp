/*
 * Holds a reference on the web view but only a weak one on its host, so a document kept by a
 * script cannot prolong the host's life.
 */
#include "platform/webview/HtmlDocument.h"

#include "platform/webview/PageHost.h"

ComPtr<IDispatch> HtmlDocument::create(const std::shared_ptr<PageHost>& host)
{
    return ComPtr<IDispatch>(new HtmlDocument(host));
}

HtmlDocument::HtmlDocument(const std::shared_ptr<PageHost>& host)
    : view_(GObjectRef<WebKitWebView>::share(host->view())), host_(host)
{
}

HtmlDocument::~HtmlDocument() = default;

HRESULT HtmlDocument::SetUIHandler(IDocHostUIHandler* handler)
{
    // With the host gone the handler is dropped, and the caller still gets S_OK.
    if (const auto host = host_.lock())
        host->drops().setUIHandler(handler);
    return S_OK;
}
