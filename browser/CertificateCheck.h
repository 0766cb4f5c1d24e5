#pragma once
// Connects to a site over TLS on a connection of the program's own and reports how the handshake went, the
// certificate checked as the web engine checks it (the system's authorities, the address's host name). For a load
// that the web engine failed without naming a cause.
#include "platform/gobject/GObjectRef.h"

#include <gio/gio.h>

#include <functional>
#include <string>

class CertificateCheck {
public:
    // What went wrong on the way to the site (a certificate that is not valid: G_TLS_ERROR_BAD_CERTIFICATE), or
    // nullptr when the handshake succeeded.
    using Answer = std::function<void(const GError* error)>;

    CertificateCheck() = default;
    ~CertificateCheck() { cancel(); }
    CertificateCheck(const CertificateCheck&) = delete;
    CertificateCheck& operator=(const CertificateCheck&) = delete;

    // Checks the host and port of uri (https); answer comes from the main loop, unless cancelled first. A check
    // already running is cancelled.
    void start(const std::string& uri, int timeoutSeconds, Answer answer);
    void cancel();

private:
    static void onConnected(GObject* client, GAsyncResult* result, gpointer data);

    GObjectRef<GCancellable> cancellable_;
    Answer answer_;
};
