/*
 * Ends a page's web process with a noted cause and turns WebKit's termination reason into a
 * PageLoss.
 */
#include "platform/webview/PageHost.h"

#include <webkit2/webkit2.h>

#include <utility>

PageHost::PageHost(WebKitWebView* view) : view_(view), dialogs_(view) {}

void PageHost::stopPage(PageLoss cause)
{
    stopCause_ = cause;
    webkit_web_view_terminate_web_process(view_);
}

PageLoss PageHost::lossOf(int reason)
{
    // Taken whatever the reason, so that a note left before a crash cannot explain a later
    // termination.
    const std::optional<PageLoss> noted = std::exchange(stopCause_, std::nullopt);
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return PageLoss::memoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return noted.value_or(PageLoss::notAnswering);
    default:
        return PageLoss::crashed;
    }
}
