#include "platform/webview/HtmlDocument.h"

#include "platform/webview/WebViewDropState.h"

#include <webkit2/webkit2.h>

ComPtr<IDispatch> HtmlDocument::create(WebKitWebView* view) { return ComPtr<IDispatch>(new HtmlDocument(view)); }

HtmlDocument::HtmlDocument(WebKitWebView* view) : view_(WEBKIT_WEB_VIEW(g_object_ref(view))) {}

HtmlDocument::~HtmlDocument() { g_object_unref(view_); }

HRESULT HtmlDocument::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch)
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_ICustomDoc)
        *object = static_cast<ICustomDoc*>(this);
    else if (iid == IID_HtmlDocument)
        *object = this;
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::int32_t HtmlDocument::AddRef() { return ++refCount_; }

std::int32_t HtmlDocument::Release()
{
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

HRESULT HtmlDocument::SetUIHandler(IDocHostUIHandler* handler)
{
    setWebViewUIHandler(view_, handler);
    return S_OK;
}

IDocHostUIHandler* HtmlDocument::uiHandlerOf(WebKitWebView* view) { return webViewUIHandler(view); }
