#pragma once
// The top-level page of a web view as a document component: what site scripts name `document`,
// and what takes the host handler that replaces the page's own drop handling.
#include "platform/com/ComObject.h"
#include "platform/gobject/GObjectRef.h"
#include "platform/com/Com.h"
#include "platform/webview/DocHostUIHandler.h"

#include <memory>

typedef struct _WebKitWebView WebKitWebView;
class PageHost;

// Interface id under which an HtmlDocument answers with itself (for the platform's own script engine and drops).
constexpr IID IID_HtmlDocument{100};

class HtmlDocument final : public ComObject<ComLifetime::count, IDispatch, ICustomDoc> {
public:
    // A new document object on the current page of host's view, with one reference for the caller.
    static ComPtr<IDispatch> create(const std::shared_ptr<PageHost>& host);

    // Sets the handler of the view, for this page and the ones it loads next; nothing once the view is gone.
    HRESULT SetUIHandler(IDocHostUIHandler* handler) override;

    WebKitWebView* view() const { return view_.get(); }
    // The view's side of the page, or null once the view is gone.
    std::shared_ptr<PageHost> host() const { return host_.lock(); }

private:
    explicit HtmlDocument(const std::shared_ptr<PageHost>& host);
    ~HtmlDocument() override;
    void* otherInterface(const IID& iid) override { return iid == IID_HtmlDocument ? this : nullptr; }

    GObjectRef<WebKitWebView> view_;
    std::weak_ptr<PageHost> host_;
};
