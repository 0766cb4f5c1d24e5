#include "browser/SitePageSettings.h"

#include <webkit2/webkit2.h>

const char* const SitePageSettings::forcedDarkStyle =
    // A page without a background of its own is white, and so turns black.
    "html { background-color: #fff; }\n"
    "html { filter: invert(1) hue-rotate(180deg) !important; }\n"
    "img, video, canvas, embed, object, [style*=\"url(\"] { filter: invert(1) hue-rotate(180deg) !important; }\n"
    // A picture inside one that was turned back is turned back once only.
    "img img, [style*=\"url(\"] img, [style*=\"url(\"] [style*=\"url(\"] { filter: none !important; }\n";

std::string SitePageSettings::hostPatternOf(const URLString& urlTemplate)
{
    std::string text;
    for (const char16_t c : urlTemplate) {
        if (c >= 0x80)
            return std::string(); // a host of other letters would need its IDNA form
        text += static_cast<char>(c);
    }
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos)
        return std::string();
    const std::string scheme = text.substr(0, schemeEnd);
    if (scheme != "http" && scheme != "https")
        return std::string();
    const std::size_t hostStart = schemeEnd + 3;
    std::string host = text.substr(hostStart, text.find_first_of("/?#", hostStart) - hostStart);
    if (host.find('@') != std::string::npos)
        return std::string();
    // WebKit's patterns name the host without its port.
    if (host.empty() || host.front() != '[') {
        const std::size_t colon = host.find(':');
        if (colon != std::string::npos)
            host.resize(colon);
    }
    // Only "*." at the start is a pattern; the word anywhere else in the host leaves the host unknown.
    const std::size_t star = host.find('*');
    if (host.empty() || (star != std::string::npos && (star != 0 || host.rfind('*') != 0 || host.compare(0, 2, "*.") != 0)))
        return std::string();
    return scheme + "://" + host + "/*";
}

SitePageSettings::SitePageSettings(WebKitWebView* view) : view_(view), darkTheme_([this] { applyStyles(); }) {}

SitePageSettings::~SitePageSettings() { removeStyles(); }

void SitePageSettings::showSite(const Site* site)
{
    if (site)
        site_ = *site;
    else
        site_.reset();
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    const std::string agent = site_ ? site_->userAgent() : std::string();
    webkit_settings_set_user_agent(settings, agent.empty() ? nullptr : agent.c_str()); // NULL: WebKit's own
    applyStyles();
}

void SitePageSettings::removeStyles()
{
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    for (WebKitUserStyleSheet** sheet : {&style_, &dark_}) {
        if (*sheet) {
            webkit_user_content_manager_remove_style_sheet(content, *sheet);
            webkit_user_style_sheet_unref(*sheet);
            *sheet = nullptr;
        }
    }
}

void SitePageSettings::applyStyles()
{
    removeStyles();
    if (!site_)
        return;
    const std::string pattern = hostPatternOf(site_->urlTemplate());
    const char* const allowList[] = {pattern.c_str(), nullptr};
    const auto add = [&](const char* source) {
        WebKitUserStyleSheet* sheet = webkit_user_style_sheet_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_STYLE_LEVEL_USER, pattern.empty() ? nullptr : allowList, nullptr);
        webkit_user_content_manager_add_style_sheet(webkit_web_view_get_user_content_manager(view_), sheet);
        return sheet;
    };
    if (!site_->style().empty())
        style_ = add(site_->style().c_str());
    if (site_->forcedDark() && DarkThemeWatch::inUse())
        dark_ = add(forcedDarkStyle);
}
