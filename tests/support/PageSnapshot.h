#pragma once
// The page's visible area as WebKit renders it, for tests that look at colours.
#include <cstdint>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _cairo_surface cairo_surface_t;

class PageSnapshot {
public:
    struct Colour {
        int red, green, blue;
        // 0 (black) to 255 (white): the mean of the three.
        int lightness() const { return (red + green + blue) / 3; }
        friend bool operator==(const Colour&, const Colour&) = default;
    };

    // Takes the snapshot now (running the loop until WebKit gives it); empty when WebKit fails.
    explicit PageSnapshot(WebKitWebView* view);
    ~PageSnapshot();
    PageSnapshot(const PageSnapshot&) = delete;
    PageSnapshot& operator=(const PageSnapshot&) = delete;

    bool taken() const { return surface_ != nullptr; }
    // The colour at x, y of the page's visible area (CSS pixels at zoom 1).
    Colour at(int x, int y) const;

private:
    cairo_surface_t* surface_ = nullptr;
};

std::string toString(const PageSnapshot::Colour& colour);
