#include "browser/PagePermissions.h"

#include <webkit2/webkit2.h>

PagePermissions::PagePermissions(WebKitWebView* view) : view_(view)
{
    // Off, so that a page's request is refused outright: with it on, the request can be granted to the page (its
    // element full screen inside the view) before the signal below is even asked.
    webkit_settings_set_enable_fullscreen(webkit_web_view_get_settings(view_), FALSE);
    // Handled: WebKit does not make the window full screen.
    g_signal_connect(view_, "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer) { return gboolean(TRUE); }), this);
    g_signal_connect(view_, "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
        webkit_permission_request_deny(request);
        return gboolean(TRUE);
    }), this);
}

PagePermissions::~PagePermissions() { g_signal_handlers_disconnect_by_data(view_, this); }
