#pragma once
// The theme's focus ring around the page while the web view has the keyboard focus: WebKit draws only the
// page, so a keyboard user could not see that Tab has reached it.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

class WebViewFocusRing {
public:
    explicit WebViewFocusRing(WebKitWebView* view);
    ~WebViewFocusRing();
    WebViewFocusRing(const WebViewFocusRing&) = delete;
    WebViewFocusRing& operator=(const WebViewFocusRing&) = delete;

private:
    static int onDraw(GtkWidget* view, cairo_t* cr, WebViewFocusRing* self);
    static int onFocusChange(GtkWidget* view, void* event, WebViewFocusRing* self);

    WebKitWebView* view_;
};
