#pragma once
// The page zoom: steps between 50 % and 300 % with Ctrl+plus / Ctrl+minus / Ctrl+0 and Ctrl+wheel over the
// page, one level for every site, kept in the settings file.
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkEventScroll GdkEventScroll;

class ZoomLevel {
public:
    // Applies the stored level to view at once.
    explicit ZoomLevel(WebKitWebView* view);
    ~ZoomLevel();
    ZoomLevel(const ZoomLevel&) = delete;
    ZoomLevel& operator=(const ZoomLevel&) = delete;

    void zoomIn();
    void zoomOut();
    void reset();
    int percent() const { return percent_; }

    // The next step above (direction > 0) or below percent, within the allowed range.
    static int nextStep(int percent, int direction);

private:
    void setPercent(int percent);
    static int onScroll(WebKitWebView* view, GdkEventScroll* event, ZoomLevel* self);

    WebKitWebView* view_;
    int percent_;
};
