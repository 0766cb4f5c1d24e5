#include "browser/ZoomLevel.h"

#include "settings/Preferences.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

namespace {
// The steps browsers offer, so that each press changes the size by a similar ratio.
constexpr std::array<int, 14> steps{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 233, 250, 300};
constexpr int defaultPercent = 100;
}

ZoomLevel::ZoomLevel(WebKitWebView* view) : view_(view), percent_(Preferences::instance().zoom())
{
    webkit_web_view_set_zoom_level(view_, percent_ / 100.0);
    g_signal_connect(view_, "scroll-event", G_CALLBACK(onScroll), this);
}

ZoomLevel::~ZoomLevel() { g_signal_handlers_disconnect_by_data(view_, this); }

int ZoomLevel::nextStep(int percent, int direction)
{
    if (direction > 0) {
        const auto above = std::upper_bound(steps.begin(), steps.end(), percent);
        return above == steps.end() ? steps.back() : *above;
    }
    const auto below = std::lower_bound(steps.begin(), steps.end(), percent);
    return below == steps.begin() ? steps.front() : *(below - 1);
}

void ZoomLevel::zoomIn() { setPercent(nextStep(percent_, +1)); }

void ZoomLevel::zoomOut() { setPercent(nextStep(percent_, -1)); }

void ZoomLevel::reset() { setPercent(defaultPercent); }

void ZoomLevel::setPercent(int percent)
{
    if (percent == percent_)
        return;
    percent_ = percent;
    webkit_web_view_set_zoom_level(view_, percent_ / 100.0);
    Preferences::instance().setZoom(percent_);
}

int ZoomLevel::onScroll(WebKitWebView*, GdkEventScroll* event, ZoomLevel* self)
{
    if (!(event->state & GDK_CONTROL_MASK))
        return FALSE;
    int direction = 0;
    if (event->direction == GDK_SCROLL_UP)
        direction = 1;
    else if (event->direction == GDK_SCROLL_DOWN)
        direction = -1;
    else if (event->direction == GDK_SCROLL_SMOOTH && event->delta_y != 0)
        direction = event->delta_y < 0 ? 1 : -1;
    // A failed settings write must not unwind through GTK's C frames.
    try {
        if (direction > 0)
            self->zoomIn();
        else if (direction < 0)
            self->zoomOut();
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
    return TRUE; // the page must not scroll meanwhile
}
