#include "platform/UnansweredNavigation.h"

#include "platform/PageLoss.h"
#include "platform/ScriptEngine.h"

#include <webkit2/webkit2.h>

#include <utility>

UnansweredNavigation::UnansweredNavigation(WebKitWebView* view) : view_(view)
{
    g_signal_connect_swapped(view_, "load-changed", G_CALLBACK(+[](UnansweredNavigation* self, WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_STARTED)
            self->stopWatching();
    }), this);
    g_signal_connect_swapped(view_, "load-failed", G_CALLBACK(+[](UnansweredNavigation* self) {
        self->stopWatching();
        return FALSE;
    }), this);
    // After the view's own handler, which shows the lost page's message: the waiting navigation replaces it.
    g_signal_connect_swapped(view_, "web-process-terminated", G_CALLBACK(+[](UnansweredNavigation* self) {
        if (std::exchange(self->stopped_, false) && !self->waitingUri_.empty())
            webkit_web_view_load_uri(self->view_, self->waitingUri_.c_str());
    }), this);
}

UnansweredNavigation::~UnansweredNavigation()
{
    stopWatching();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void UnansweredNavigation::navigating(const std::string& uri)
{
    stopWatching();
    waitingUri_ = uri;
    timer_ = g_timeout_add_seconds(scriptRunLimitSeconds, GSourceFunc(onTimeUp), this);
}

int UnansweredNavigation::onTimeUp(UnansweredNavigation* self)
{
    self->timer_ = 0;
    self->stopped_ = true;
    stopPage(self->view_, PageLoss::notAnswering);
    return G_SOURCE_REMOVE;
}

void UnansweredNavigation::stopWatching()
{
    if (timer_)
        g_source_remove(timer_);
    timer_ = 0;
}
