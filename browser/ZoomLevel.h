#pragma once
// The page zoom: steps between 50 % and 300 % with Ctrl+plus / Ctrl+minus / Ctrl+0 and Ctrl+wheel over the
// page. Each site has its own once it is changed there (kept as its SiteN.Zoom); the others take the zoom of every
// site (Behavior.Zoom). The page is shown at the zoom times the desktop's text scale.
#include <sigc++/connection.h>

#include <cstdint>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GdkEventScroll GdkEventScroll;
class Preferences;
class SiteCatalogue;

class ZoomLevel {
public:
    // Applies the zoom of every site to view at once. sites: where each site's own zoom is kept; preferences:
    // the zoom of every site; both borrowed.
    ZoomLevel(WebKitWebView* view, SiteCatalogue& sites, Preferences& preferences);
    ~ZoomLevel();
    ZoomLevel(const ZoomLevel&) = delete;
    ZoomLevel& operator=(const ZoomLevel&) = delete;

    // The site whose page is shown (or comes next), -1 for none: its zoom applies at once, and the keys change it.
    void showSite(std::int32_t siteId);
    void zoomIn();
    void zoomOut();
    void reset();
    int percent() const { return percent_; }

    // The next step above (direction > 0) or below percent, within the allowed range.
    static int nextStep(int percent, int direction);

private:
    void setPercent(int percent);
    void apply();
    static int onScroll(WebKitWebView* view, GdkEventScroll* event, ZoomLevel* self);

    WebKitWebView* view_;
    SiteCatalogue& sites_;
    Preferences& preferences_;
    std::int32_t siteId_ = -1;
    int percent_;
    sigc::connection textScaleChanged_;
};
