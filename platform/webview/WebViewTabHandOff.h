#pragma once
// Tab out of the page moves the focus once. When the page has nothing more to focus, WebKit moves the focus on
// to the next control itself and then hands the same key back to GTK as unhandled, which would move it once
// more (from the page past the word box to the settings button). That handed-back key is dropped.
#include <cstdint>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;
typedef struct _GdkEventFocus GdkEventFocus;

class WebViewTabHandOff {
public:
    explicit WebViewTabHandOff(WebKitWebView* view);
    ~WebViewTabHandOff();
    WebViewTabHandOff(const WebViewTabHandOff&) = delete;
    WebViewTabHandOff& operator=(const WebViewTabHandOff&) = delete;

private:
    static int onViewKeyPress(GtkWidget* view, GdkEventKey* event, WebViewTabHandOff* self);
    static int onViewFocusOut(GtkWidget* view, GdkEventFocus* event, WebViewTabHandOff* self);
    static int onWindowKeyPress(GtkWidget* window, GdkEventKey* event, WebViewTabHandOff* self);
    void disarm();

    WebKitWebView* view_;
    std::uint32_t lastTabTime_ = 0; // of the last Tab the page was sent
    GtkWidget* window_ = nullptr; // watched for the handed-back key while set
    unsigned long windowHandler_ = 0;
};
