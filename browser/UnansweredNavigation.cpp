/*
 * Puts a time limit on navigations that have been asked for but not started. The view's navigating
 * signal starts a timer, and a load that starts or fails ends it. If it runs out, the page is
 * stopped, and goAhead later loads the address that waited.
 */
#include "browser/UnansweredNavigation.h"

#include "platform/script/RunLimit.h"
#include "platform/webview/PageLoss.h"
#include "platform/webview/WebView.h"

#include <webkit2/webkit2.h>

#include <utility>

UnansweredNavigation::UnansweredNavigation(WebView& view) : view_(view)
{
    navigating_ = view_.signalNavigating().connect(sigc::mem_fun(*this, &UnansweredNavigation::navigating));
    g_signal_connect_swapped(view_.webView(), "load-changed", G_CALLBACK(+[](UnansweredNavigation* self, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED)
            self->stopWatching();
    }), this);
    g_signal_connect_swapped(view_.webView(), "load-failed", G_CALLBACK(+[](UnansweredNavigation* self) {
        self->stopWatching();
        return FALSE;
    }), this);
}

UnansweredNavigation::~UnansweredNavigation()
{
    stopWatching();
    navigating_.disconnect();
    g_signal_handlers_disconnect_by_data(view_.webView(), this);
}

bool UnansweredNavigation::goAhead()
{
    // The flag is cleared as it is read, so one stop leads to one load at most.
    if (!std::exchange(stopped_, false) || waitingUri_.empty())
        return false;
    webkit_web_view_load_uri(view_.webView(), waitingUri_.c_str());
    return true;
}

void UnansweredNavigation::navigating(const std::string& uri)
{
    stopWatching();
    waitingUri_ = uri;
    timer_ = g_timeout_add_seconds(scriptRunLimitSeconds, GSourceFunc(onTimeUp), this);
}

int UnansweredNavigation::onTimeUp(UnansweredNavigation* self)
{
    // The source ends with this call; stopWatching must not remove its id again.
    self->timer_ = 0;
    // Set before the stop, so that goAhead finds it even if called during stopPage.
    self->stopped_ = true;
    self->view_.stopPage(PageLoss::notAnswering);
    return G_SOURCE_REMOVE;
}

void UnansweredNavigation::stopWatching()
{
    if (timer_)
        g_source_remove(timer_);
    timer_ = 0;
}
