#include "support/PageSnapshot.h"

#include "support/Loop.h"

#include <cairo.h>
#include <webkit2/webkit2.h>

PageSnapshot::PageSnapshot(WebKitWebView* view)
{
    struct Answer {
        bool done = false;
        cairo_surface_t* surface = nullptr;
    } answer;
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            answer->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            answer->done = true;
        },
        &answer);
    runUntil([&] { return answer.done; });
    if (!answer.surface)
        return;
    // Into memory of a known format, whatever kind of surface WebKit gave.
    const int width = cairo_image_surface_get_width(answer.surface);
    const int height = cairo_image_surface_get_height(answer.surface);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_surface(cr, answer.surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(answer.surface);
    cairo_surface_flush(surface_);
}

PageSnapshot::~PageSnapshot()
{
    if (surface_)
        cairo_surface_destroy(surface_);
}

PageSnapshot::Colour PageSnapshot::at(int x, int y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_)
        || y >= cairo_image_surface_get_height(surface_))
        return {-1, -1, -1};
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    const auto pixel = *reinterpret_cast<const std::uint32_t*>(row + x * 4);
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}

std::string toString(const PageSnapshot::Colour& colour)
{
    return "rgb(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " + std::to_string(colour.blue) + ")";
}
