#pragma once
// The view's side of its pages, which the view hands to every document it gives out: the page's dialogs, stopping
// the page with a cause that the view then reports, and where drops onto the view go. The view owns it; a document,
// a script's run or drag and drop that outlives the view finds it gone.
#include "platform/webview/PageDialogs.h"
#include "platform/webview/PageLoss.h"
#include "platform/webview/WebViewDropState.h"

#include <memory>
#include <optional>

typedef struct _WebKitWebView WebKitWebView;

class PageHost {
public:
    // Handles view's dialogs for as long as this object lives.
    explicit PageHost(WebKitWebView* view);
    PageHost(const PageHost&) = delete;
    PageHost& operator=(const PageHost&) = delete;

    WebKitWebView* view() const { return view_; }
    PageDialogs& dialogs() { return dialogs_; }
    WebViewDropState& drops() { return *drops_; }
    // For drag and drop, which reads the drop state as long as the view's drags come.
    std::weak_ptr<const WebViewDropState> dropState() const { return drops_; }

    // Ends the web process of the view's page, noting why.
    void stopPage(PageLoss cause);
    // The cause of a termination that WebKit reports with reason (a WebKitWebProcessTerminationReason); the note
    // that stopPage left is taken.
    PageLoss lossOf(int reason);

private:
    WebKitWebView* view_;
    PageDialogs dialogs_;
    const std::shared_ptr<WebViewDropState> drops_ = std::make_shared<WebViewDropState>();
    std::optional<PageLoss> stopCause_;
};
