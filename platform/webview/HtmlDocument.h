#pragma once
// The top-level page of a web view as a document component: what site scripts name `document`,
// and what takes the host handler that replaces the page's own drop handling.
#include "platform/com/ComObject.h"
#include "platform/gobject/GObjectRef.h"
#include "platform/com/Com.h"
#include "platform/webview/DocHostUIHandler.h"

typedef struct _WebKitWebView WebKitWebView;

// Interface id under which an HtmlDocument answers with itself (for the platform's own script engine and drops).
constexpr IID IID_HtmlDocument{100};

class HtmlDocument final : public ComObject<ComLifetime::count, IDispatch, ICustomDoc> {
public:
    // A new document object on view's current page, with one reference for the caller.
    static ComPtr<IDispatch> create(WebKitWebView* view);

    HRESULT SetUIHandler(IDocHostUIHandler* handler) override;

    WebKitWebView* view() const { return view_.get(); }
    // The handler set on any document of view, or null.
    static IDocHostUIHandler* uiHandlerOf(WebKitWebView* view);

private:
    explicit HtmlDocument(WebKitWebView* view);
    ~HtmlDocument() override;
    void* otherInterface(const IID& iid) override { return iid == IID_HtmlDocument ? this : nullptr; }

    GObjectRef<WebKitWebView> view_;
};
