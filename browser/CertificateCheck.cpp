/*
 * Makes a TLS connection through GIO just to learn its outcome; no request is sent, and a
 * connection that succeeds is closed at once. start() first cancels any running check, then hands
 * the asynchronous call a heap-allocated Pending that onConnected() takes back and frees.
 */
#include "browser/CertificateCheck.h"

#include "platform/gobject/Guarded.h"

#include <memory>
#include <utility>

namespace {
// Handed to the connection's callback, which comes even after a cancel: the check may be gone by then.
struct Pending {
    CertificateCheck* check;
    // A reference of its own, so the callback can test for a cancel without touching check.
    GObjectRef<GCancellable> cancellable;
};
}

void CertificateCheck::start(const std::string& uri, int timeoutSeconds, Answer answer)
{
    cancel();
    cancellable_ = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    answer_ = std::move(answer);
    g_autoptr(GSocketClient) client = g_socket_client_new();
    g_socket_client_set_tls(client, TRUE);
    g_socket_client_set_timeout(client, guint(timeoutSeconds));
    // 443 applies only when uri names no port.
    g_socket_client_connect_to_uri_async(client, uri.c_str(), 443, cancellable_.get(), onConnected,
        new Pending{this, cancellable_});
}

void CertificateCheck::cancel()
{
    if (cancellable_)
        g_cancellable_cancel(cancellable_.get());
    cancellable_ = {};
    answer_ = nullptr;
}

void CertificateCheck::onConnected(GObject* client, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GSocketConnection) connection
        = g_socket_client_connect_to_uri_finish(G_SOCKET_CLIENT(client), result, &error);
    // Must come before check is used: the destructor cancels too, so a cancelled Pending may point
    // at a destroyed object.
    if (g_cancellable_is_cancelled(pending->cancellable.get()))
        return;
    CertificateCheck& check = *pending->check;
    // The answer may start another check, or cancel this one, while it runs.
    const Answer answer = std::exchange(check.answer_, nullptr);
    check.cancellable_ = {};
    if (connection)
        g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    if (answer)
        guarded([&] { answer(error); });
}
