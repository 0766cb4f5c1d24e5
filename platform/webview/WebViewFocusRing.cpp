/*
 * Draws the theme's focus ring over the web view and asks for a redraw when the focus comes or
 * goes.
 */
#include "platform/webview/WebViewFocusRing.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

WebViewFocusRing::WebViewFocusRing(WebKitWebView* view) : view_(view)
{
    // Runs after the view's own drawing, which would otherwise cover the ring.
    g_signal_connect_after(view_, "draw", G_CALLBACK(onDraw), this);
    g_signal_connect(view_, "focus-in-event", G_CALLBACK(onFocusChange), this);
    g_signal_connect(view_, "focus-out-event", G_CALLBACK(onFocusChange), this);
}

WebViewFocusRing::~WebViewFocusRing() { g_signal_handlers_disconnect_by_data(view_, this); }

int WebViewFocusRing::onDraw(GtkWidget* view, cairo_t* cr, WebViewFocusRing*)
{
    if (gtk_widget_has_visible_focus(view))
        gtk_render_focus(gtk_widget_get_style_context(view), cr, 0, 0, gtk_widget_get_allocated_width(view),
            gtk_widget_get_allocated_height(view));
    return FALSE;
}

int WebViewFocusRing::onFocusChange(GtkWidget* view, void*, WebViewFocusRing*)
{
    // Without this the ring would appear or vanish only at the next repaint.
    gtk_widget_queue_draw(view);
    return FALSE;
}
