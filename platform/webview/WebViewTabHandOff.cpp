#include "platform/webview/WebViewTabHandOff.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {
bool isTab(const GdkEventKey* event)
{
    return event->keyval == GDK_KEY_Tab || event->keyval == GDK_KEY_ISO_Left_Tab || event->keyval == GDK_KEY_KP_Tab;
}
}

WebViewTabHandOff::WebViewTabHandOff(WebKitWebView* view) : view_(view)
{
    g_signal_connect(view_, "key-press-event", G_CALLBACK(onViewKeyPress), this);
    g_signal_connect(view_, "focus-out-event", G_CALLBACK(onViewFocusOut), this);
}

WebViewTabHandOff::~WebViewTabHandOff()
{
    disarm();
    g_signal_handlers_disconnect_by_data(view_, this);
}

int WebViewTabHandOff::onViewKeyPress(GtkWidget*, GdkEventKey* event, WebViewTabHandOff* self)
{
    if (isTab(event))
        self->lastTabTime_ = event->time;
    return FALSE;
}

int WebViewTabHandOff::onViewFocusOut(GtkWidget* view, GdkEventFocus*, WebViewTabHandOff* self)
{
    if (self->lastTabTime_ == 0 || self->window_)
        return FALSE;
    // The key comes back to the window, which passes it to whatever has the focus by then.
    self->window_ = gtk_widget_get_toplevel(view);
    self->windowHandler_ = g_signal_connect(self->window_, "key-press-event", G_CALLBACK(onWindowKeyPress), self);
    return FALSE;
}

int WebViewTabHandOff::onWindowKeyPress(GtkWidget*, GdkEventKey* event, WebViewTabHandOff* self)
{
    // The handed-back key is the page's own event again, with its time; any other key ends the watch.
    const bool handedBack = isTab(event) && event->time == self->lastTabTime_;
    self->disarm();
    return handedBack;
}

void WebViewTabHandOff::disarm()
{
    if (window_)
        g_signal_handler_disconnect(window_, windowHandler_);
    window_ = nullptr;
    windowHandler_ = 0;
    lastTabTime_ = 0;
}
