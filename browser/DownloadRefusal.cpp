/*
 * Turns downloads away at two points: decide() ignores a response before it becomes a download,
 * and onDownloadStarted() cancels one that has begun by another route. Both report the address
 * through refused(), which emits the signal.
 */
#include "browser/DownloadRefusal.h"

#include "platform/gobject/Guarded.h"
#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

namespace {
bool isAttachment(WebKitURIResponse* response)
{
    // Null for a response that did not come over HTTP, which then counts as no attachment.
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    g_autofree char* disposition = nullptr;
    const bool parsed = headers && soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
    // The value is compared without its parameters and in any case: "Attachment; filename=a.zip"
    // matches, "inline" does not.
    const bool attachment = parsed && disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
    return attachment;
}

// A download that is cancelled may still ask where to go; answering here keeps WebKit from choosing a file.
gboolean onDecideDestination(WebKitDownload*, gchar*, gpointer) { return TRUE; }
}

DownloadRefusal::DownloadRefusal(WebKitWebView* view) : view_(GObjectRef<WebKitWebView>::share(view))
{
    // The signal belongs to the web context, so it also covers downloads of other views that share
    // it.
    g_signal_connect(webkit_web_view_get_context(view_.get()), "download-started", G_CALLBACK(onDownloadStarted), this);
}

DownloadRefusal::~DownloadRefusal()
{
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_context(view_.get()), this);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
}

bool DownloadRefusal::decide(WebKitPolicyDecision* decision, int type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    // A type WebKit can show still goes on to be refused if it is an attachment, such as text/html
    // sent with that disposition.
    if (webkit_response_policy_decision_is_mime_type_supported(response) && !isAttachment(answer))
        return FALSE;
    webkit_policy_decision_ignore(decision);
    refused(webkit_uri_response_get_uri(answer));
    return TRUE;
}

void DownloadRefusal::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, DownloadRefusal* self)
{
    // Connected before the cancel, so the handler is in place if the question comes during it.
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
    webkit_download_cancel(download);
    self->refused(webkit_uri_request_get_uri(webkit_download_get_request(download)));
}

// A null uri is emitted as an empty string, since a std::string cannot be made from null.
void DownloadRefusal::refused(const char* uri)
{
    // An error must not unwind through WebKit's C frames.
    guarded([&] { refused_.emit(uri ? uri : ""); });
}
