/*
 * Keeps one current percentage and brings the web view in line with it. Keys and wheel pick a
 * neighbouring step, which goes through setPercent to the view and then to the site's own zoom or
 * the preferences. A change of site reads the percentage back from there without storing anything.
 * The view's scroll signal and the desktop's text scale signal both hold this object's address, so
 * the destructor cuts them.
 */
#include "browser/ZoomLevel.h"

#include "platform/forms/ScaledLayout.h"
#include "platform/gobject/Guarded.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include <gtkmm/settings.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>

namespace {
// The steps browsers offer, so that each press changes the size by a similar ratio.
constexpr std::array<int, 14> steps{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 233, 250, 300};
constexpr int defaultPercent = 100;
}

ZoomLevel::ZoomLevel(WebKitWebView* view, SiteCatalogue& sites, Preferences& preferences)
    : view_(view), sites_(sites), preferences_(preferences), percent_(preferences.zoom())
{
    apply();
    g_signal_connect(view_, "scroll-event", G_CALLBACK(onScroll), this);
    textScaleChanged_ = Gtk::Settings::get_default()->property_gtk_xft_dpi().signal_changed().connect([this] { apply(); });
}

ZoomLevel::~ZoomLevel()
{
    textScaleChanged_.disconnect();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void ZoomLevel::showSite(std::int32_t siteId)
{
    const SiteList& sites = sites_.sites();
    // An id outside the current list counts as no site, so later changes go to the preferences
    // rather than to a missing entry.
    siteId_ = siteId >= 0 && static_cast<std::size_t>(siteId) < sites.size() ? siteId : -1;
    percent_ = siteId_ >= 0 ? SiteCatalogue::zoomOf(sites[static_cast<std::size_t>(siteId_)], preferences_.zoom())
                            : preferences_.zoom();
    apply();
}

// WebKit takes a factor, not a percentage: 150 % at a text scale of 1.2 gives 1.8.
void ZoomLevel::apply() { webkit_web_view_set_zoom_level(view_, percent_ / 100.0 * ScaledLayout::textScaleFactor()); }

int ZoomLevel::nextStep(int percent, int direction)
{
    if (direction > 0) {
        // A percentage between two steps moves to its neighbour: from 105, up gives 110 and down
        // gives 100. On a step it moves on, from 100 to 110 or 90, and at 300 or 50 it stays.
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
    // An unchanged value is not stored, so pressing on at the last step gives a site no zoom of
    // its own.
    if (percent == percent_)
        return;
    percent_ = percent;
    apply();
    // Without a site (no tabs) the zoom of every site is what there is to change.
    if (siteId_ >= 0)
        sites_.setSiteZoom(siteId_, percent_);
    else
        preferences_.setZoom(percent_);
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
    guarded([&] {
        if (direction > 0)
            self->zoomIn();
        else if (direction < 0)
            self->zoomOut();
    });
    return TRUE; // the page must not scroll meanwhile
}
