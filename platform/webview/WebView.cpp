#include "platform/webview/WebView.h"

#include "platform/gobject/Guarded.h"
#include "platform/core/Utf16.h"
#include "platform/core/WebAddress.h"
#include "platform/webview/CancelledLoad.h"

#include "platform/core/StartTimeline.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"
#include "platform/webview/PageMessage.h"
#include "webprocess/PageMessages.h"

#include <glibmm/exceptionhandler.h>
#include <gtkmm/container.h>
#include <webkit2/webkit2.h>

namespace {
// Frames report their completion from a world of our own, through the web-process extension's function there,
// so no page script can see or fake the channel.
constexpr const char* frameScript = "if (window !== window.top) wordlarkFrameComplete(String(location.href));";
}

WebView::WebView(Gtk::Container& container, WebKitWebContext* context, bool (*isOwnPage)(const char* uri))
    : isOwnPage_(isOwnPage)
{
    g_autoptr(WebKitUserContentManager) content = webkit_user_content_manager_new();
    g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(frameScript,
        WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, pagemessages::frameWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);

    view_ = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr))));
    WebKitWebView* view = view_.get();
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(view, "user-message-received", G_CALLBACK(onFrameComplete), this);
    // After the view's own handlers: a lost page is reported before its dialogs close.
    host_ = std::make_shared<PageHost>(view);
    // A message to the page starts the web process now, while the window is still being built, rather than at
    // the first Navigate; it loads no document, so nothing completes. No one in the page answers it.
    webkit_web_view_send_message_to_page(view, webkit_user_message_new("wordlark-warm-up", nullptr), nullptr,
        nullptr, nullptr);

    Gtk::Widget* widget = Gtk::manage(Glib::wrap(GTK_WIDGET(view)));
    widget->set_hexpand(true);
    widget->set_vexpand(true);
    container.add(*widget);
    widget->show();
}

WebView::~WebView()
{
    host_.reset(); // the page's dialogs close with the view
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

void WebView::Navigate(const URLString& url)
{
    const std::string address = toUtf8(url);
    // WebKit runs a javascript: address in the page shown now and answers about: and file: with no response for
    // the navigation policy to see: only web addresses are loaded.
    if (!isWebAddress(address)) {
        guarded([&] { navigationRefused_.emit(address); });
        return;
    }
    host_->dialogs().leavingPage(); // they belong to the page that goes
    navigating_.emit(address);
    markStart("url requested");
    webkit_web_view_load_uri(view_.get(), address.c_str());
}

void WebView::stopPage(PageLoss cause) { host_->stopPage(cause); }

void WebView::setRegisterAsDropTarget(bool registered) { host_->drops().setTakesDrops(registered); }

std::weak_ptr<const WebViewDropState> WebView::dropState() const { return host_->dropState(); }

ComPtr<IDispatch> WebView::Document() const
{
    if (!hasDocument_)
        return {};
    return HtmlDocument::create(host_);
}

void WebView::emitDocumentComplete(IDispatch* browser, const std::string& url)
{
    // An error must not unwind through WebKit's C frames: it goes to the application's error display here.
    guarded([&] { documentComplete_.emit(browser, url); });
}

void WebView::onLoadChanged(WebKitWebView* view, int event, WebView* self)
{
    const char* uri = webkit_web_view_get_uri(view);
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        // WebKit's own error page, shown for the address that failed, is no document of the site either.
        self->showingErrorPage_ = self->errorPagePending_ && uri && self->failedUri_ == uri;
        self->errorPagePending_ = false;
        self->loadFailed_ = false;
        break;
    case WEBKIT_LOAD_COMMITTED:
        self->hasDocument_ = !self->isOwnPage_(uri);
        break;
    case WEBKIT_LOAD_FINISHED:
        markStart("first page");
        if (!self->loadFailed_ && !self->showingErrorPage_ && !self->isOwnPage_(uri))
            self->emitDocumentComplete(self->defaultInterface(), uri ? uri : "");
        break;
    default:
        break;
    }
}

int WebView::onLoadFailed(WebKitWebView*, int, const char* failingUri, GError* error, WebView* self)
{
    self->loadFailed_ = true;
    // WebKit follows these failures with an error page of its own, the others with nothing.
    self->errorPagePending_ = !isCancelledLoad(error);
    self->failedUri_ = failingUri ? failingUri : "";
    return FALSE; // WebKit shows its error page
}

void WebView::onWebProcessTerminated(WebKitWebView* view, int reason, WebView* self)
{
    const PageLoss cause = self->host_->lossOf(reason);
    const char* uri = webkit_web_view_get_uri(view);
    const std::string lostUri = uri && !self->isOwnPage_(uri) ? uri : "";
    self->hasDocument_ = false;
    guarded([&] { self->pageLost_.emit(cause, lostUri); });
}

int WebView::onFrameComplete(WebKitWebView*, WebKitUserMessage* message, WebView* self)
{
    const auto url = pageString(message, pagemessages::frameComplete, pagemessages::linkBytes);
    if (!url)
        return FALSE;
    const ComPtr<IDispatch> frame(new BrowserObject<ComLifetime::count>);
    self->emitDocumentComplete(frame.get(), *url);
    return TRUE;
}
