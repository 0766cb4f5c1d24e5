#pragma once
// Why a web view lost its page: its web process crashed, ran out of memory, or the program stopped it. The
// program stops a page through stopPage, which notes the cause for the view's web-process-terminated handler.
typedef struct _WebKitWebView WebKitWebView;

enum class PageLoss { crashed, memoryLimit, scriptTimeLimit, notAnswering };

// Ends the web process of view's page, noting why; the view then reports the loss with that cause.
void stopPage(WebKitWebView* view, PageLoss cause);

// The cause of a termination that WebKit reports with reason (a WebKitWebProcessTerminationReason); the note
// that stopPage left is taken.
PageLoss pageLossOf(WebKitWebView* view, int reason);
