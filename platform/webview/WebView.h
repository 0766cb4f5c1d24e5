#pragma once
// The embedded browser control: a WebKitWebView that navigates, reports each completed document with the
// browser object that completed it, and hands out the current top-level document. What happens to its pages
// (a navigation asked for, a page lost) it announces by signals; what the program does then is up to the units
// that listen.
#include "platform/core/BrowserControl.h"
#include "platform/com/ComObject.h"
#include "platform/dragdrop/DropTarget.h"
#include "platform/gobject/GObjectRef.h"
#include "platform/webview/PageLoss.h"

#include <sigc++/signal.h>
#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GError GError;
typedef struct _WebKitUserMessage WebKitUserMessage;
namespace Gtk {
class Container;
}
class PageHost;
class WebViewDropState;

// A browser object (the top-level view or one of its frames) as the completion event names it. The view's own
// lives as long as the view (ComLifetime::owner); a frame's is a new identity each time, freed with its last
// reference (ComLifetime::count).
template <ComLifetime lifetime>
class BrowserObject final : public ComObject<lifetime, IDispatch> {
private:
    void* otherInterface(const IID& iid) override { return iid == IID_IWebBrowser2 ? static_cast<IDispatch*>(this) : nullptr; }
};

class WebView final : public BrowserControl, public DropBrowser {
public:
    // Creates the view on context and adds it to container (it fills it). isOwnPage: whether an address is one of
    // the program's own pages, which are never a document of a site.
    WebView(Gtk::Container& container, WebKitWebContext* context, bool (*isOwnPage)(const char* uri));
    ~WebView();
    WebView(const WebView&) = delete;
    WebView& operator=(const WebView&) = delete;

    void Navigate(const URLString& url) override;

    // pDisp: the browser object whose document completed; url: that document's address.
    using DocumentCompleteSignal = sigc::signal<void(IDispatch*, const std::string&)>;
    DocumentCompleteSignal& signalDocumentComplete() { return documentComplete_; }
    // The view has been asked to load uri (before it starts to).
    using NavigatingSignal = sigc::signal<void(const std::string&)>;
    NavigatingSignal& signalNavigating() { return navigating_; }
    // The page's web process ended before its time, why, and the address of the page it showed (empty when that
    // was one of the program's own pages). The view shows nothing in its place by itself.
    using PageLostSignal = sigc::signal<void(PageLoss, const std::string&)>;
    PageLostSignal& signalPageLost() { return pageLost_; }
    // Navigate was given an address that is not http or https: nothing was loaded, the page shown stays as it is.
    using NavigationRefusedSignal = sigc::signal<void(const std::string&)>;
    NavigationRefusedSignal& signalNavigationRefused() { return navigationRefused_; }

    // The view's own browser object; its identity equals pDisp's exactly when the top-level page completed.
    IDispatch* defaultInterface() { return &browserObject_; }
    // The current top-level document, or null before the first page.
    ComPtr<IDispatch> Document() const override;
    // False: the view takes no drops itself; they go to the window's drop target, or to the page
    // host handler's drop target once a page has one.
    void setRegisterAsDropTarget(bool registered) override;

    WebKitWebView* webView() const { return view_.get(); }
    // Ends the web process of the page shown, noting why; the view then reports the loss with that cause.
    void stopPage(PageLoss cause);
    // Where drops onto the view go, for drag and drop (routeWebViewDrops).
    std::weak_ptr<const WebViewDropState> dropState() const;

private:
    void emitDocumentComplete(IDispatch* browser, const std::string& url);
    static void onLoadChanged(WebKitWebView* view, int event, WebView* self);
    static int onLoadFailed(WebKitWebView* view, int event, const char* failingUri, GError* error, WebView* self);
    static void onWebProcessTerminated(WebKitWebView* view, int reason, WebView* self);
    static int onFrameComplete(WebKitWebView* view, WebKitUserMessage* message, WebView* self);

    GObjectRef<WebKitWebView> view_;
    bool (*isOwnPage_)(const char* uri);
    BrowserObject<ComLifetime::owner> browserObject_;
    DocumentCompleteSignal documentComplete_;
    NavigatingSignal navigating_;
    PageLostSignal pageLost_;
    NavigationRefusedSignal navigationRefused_;
    std::shared_ptr<PageHost> host_; // the only owner: documents and drag and drop hold it weakly
    bool hasDocument_ = false;
    bool loadFailed_ = false;
    bool errorPagePending_ = false;
    bool showingErrorPage_ = false;
    std::string failedUri_;
};
