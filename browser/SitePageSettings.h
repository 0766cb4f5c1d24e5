#pragma once
// What a site's pages get from its keys besides the zoom: its style sheet and, while the window is dark and the
// site asks for it, the program's forced-dark style sheet (both user style sheets of the top frame, from
// document start, on that site's host only), and its user agent. Set before the site's page is asked for.
#include "platform/desktop/WindowColorScheme.h"
#include "search/Site.h"

#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserStyleSheet WebKitUserStyleSheet;

class SitePageSettings {
public:
    explicit SitePageSettings(WebKitWebView* view);
    ~SitePageSettings();
    SitePageSettings(const SitePageSettings&) = delete;
    SitePageSettings& operator=(const SitePageSettings&) = delete;

    // The site whose pages come next; null for none (no style sheet, the view's own user agent).
    void showSite(const Site* site);

    // Lightness inverted with the hue kept; pictures, videos, canvases and backgrounds with pictures turned back.
    static const char* const forcedDarkStyle;
    // The URL pattern of the template's host ("https://example.org/*"); empty when it names none.
    static std::string hostPatternOf(const URLString& urlTemplate);

private:
    void applyStyles();
    void removeStyles();

    WebKitWebView* view_;
    std::optional<Site> site_;
    WebKitUserStyleSheet* style_ = nullptr;
    WebKitUserStyleSheet* dark_ = nullptr;
    DarkThemeWatch darkTheme_;
};
