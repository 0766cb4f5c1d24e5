/*
 * Stops a view's web process and names the cause of a loss, with the note kept as data on the
 * view.
 */
#include "platform/webview/PageLoss.h"

#include <webkit2/webkit2.h>

namespace {
constexpr const char* causeKey = "wordlark-stop-cause";
}

void stopPage(WebKitWebView* view, PageLoss cause)
{
    // Missing data reads as 0, so the cause is stored one higher: crashed, 0, is kept as 1.
    g_object_set_data(G_OBJECT(view), causeKey, GINT_TO_POINTER(int(cause) + 1));
    webkit_web_view_terminate_web_process(view);
}

PageLoss pageLossOf(WebKitWebView* view, int reason)
{
    const int noted = GPOINTER_TO_INT(g_object_steal_data(G_OBJECT(view), causeKey));
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
        return PageLoss::memoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
        return noted ? PageLoss(noted - 1) : PageLoss::notAnswering;
    default:
        return PageLoss::crashed;
    }
}
