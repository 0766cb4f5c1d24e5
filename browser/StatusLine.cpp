/*
 * Works out the status bar's text from two sources, the load and the link under the pointer, and
 * announces it when it changes. WebKit's signals and the two show methods each set one source,
 * then update picks the link if there is one. The load text stays stored beneath it and comes back
 * when the pointer leaves the link.
 */
#include "browser/StatusLine.h"

#include "platform/gobject/Guarded.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <utility>

StatusLine::StatusLine(WebKitWebView* view, std::function<std::string()> siteName)
    : view_(view), siteName_(std::move(siteName))
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
    g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(onMouseTarget), this);
}

StatusLine::~StatusLine() { g_signal_handlers_disconnect_by_data(view_, this); }

void StatusLine::showFailure(const std::string& cause)
{
    loading_ = false;
    // Spent by the next load start, which leaves the cause standing; as loading_ is false, that
    // load's progress and finish leave it too. The start after that replaces it.
    failurePageNext_ = true;
    setLoadText(cause);
}

void StatusLine::showNote(const std::string& text)
{
    loading_ = false;
    setLoadText(text);
}

void StatusLine::setLoadText(const std::string& text)
{
    loadText_ = text;
    update();
}

void StatusLine::update()
{
    const std::string& shown = hoverText_.empty() ? loadText_ : hoverText_;
    // Progress going from 10 to 20 % under a hovered link ends here, with no signal.
    if (shown == text_)
        return;
    text_ = shown;
    // An error must not unwind through WebKit's C frames.
    guarded([&] { changed_.emit(text_); });
}

void StatusLine::onLoadChanged(WebKitWebView*, int event, StatusLine* self)
{
    // The link under the pointer went with the page that held it.
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->hoverText_.clear();
        self->update();
    }
    // The event is tested first, so that only a start uses up the flag.
    if (event == WEBKIT_LOAD_STARTED && std::exchange(self->failurePageNext_, false))
        return; // the program's page in place of the failed one: the cause stays in view
    if (event == WEBKIT_LOAD_STARTED) {
        self->loading_ = true;
        self->loadingSite_ = self->siteName_ ? self->siteName_() : std::string();
        self->setLoadText("読み込み中… " + self->loadingSite_);
    } else if (event == WEBKIT_LOAD_FINISHED && self->loading_) {
        self->loading_ = false;
        self->setLoadText("");
    }
}

void StatusLine::onProgress(WebKitWebView* view, void*, StatusLine* self)
{
    if (!self->loading_)
        return;
    // Rounded to the nearest whole: 0.426 gives "(43 %)".
    const int percent = static_cast<int>(std::lround(webkit_web_view_get_estimated_load_progress(view) * 100));
    self->setLoadText("読み込み中… " + self->loadingSite_ + " (" + std::to_string(percent) + " %)");
}

void StatusLine::onMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, unsigned, StatusLine* self)
{
    const char* link = webkit_hit_test_result_context_is_link(hit) ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
    self->hoverText_ = link ? link : "";
    self->update();
}
