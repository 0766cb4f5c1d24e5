/*
 * Turns a failed load or a refused address into one line of Japanese text for the user. The
 * functions keep no state and can be called in any order. loadFailureCause goes from single error
 * codes to whole error domains and ends with the library's own message. isNetworkAbsence tests the
 * same resolver and I/O codes as the first groups there, so a code added to one list most likely
 * belongs in the other too.
 */
#include "browser/LoadFailure.h"

#include "platform/webview/CancelledLoad.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace {
constexpr const char* blockedPortCause = "このポートへの接続は許されていません";
}

std::string loadBlockedCause(const std::string& uri)
{
    g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
    const bool explicitPort = parsed && g_uri_get_port(parsed) != -1;
    return explicitPort ? blockedPortCause : "このページは表示できません";
}

std::string loadFailureCause(const GError* error)
{
    // Comes first because the domain tests below read through error.
    if (!error || isCancelledLoad(error))
        return std::string();
    if (g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND)
        || g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE))
        return "サイトの名前が見つかりませんでした";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
        return "サイトが接続を拒否しました";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
        return "サイトが時間内に応答しませんでした";
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE))
        return "サイトに届きませんでした (ネットワークを確かめてください)";
    // Has to stand before the test of the whole TLS domain, which would catch this code too and
    // give the vaguer line. The restricted port and its domain below follow the same order.
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
        return loadCertificateCause();
    if (error->domain == G_TLS_ERROR)
        return "サイトと安全に接続できませんでした";
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT))
        return blockedPortCause;
    if (error->domain == WEBKIT_POLICY_ERROR)
        return "このページは表示できません";
    return std::string("ページを読み込めませんでした (") + error->message + ")";
}

bool isNetworkAbsence(const GError* error)
{
    // g_error_matches is false for a null error, so null may be passed here.
    return g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND)
        || g_error_matches(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE);
}

bool mayHideARefusedCertificate(const GError* error, const std::string& uri)
{
    // The engine's own cancellations (a newer load, the user's stop) come in its own error domain.
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && g_str_has_prefix(uri.c_str(), "https:");
}

std::string loadSchemeCause(const std::string& uri)
{
    const std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(uri.c_str()), g_free);
    if (!scheme)
        return "サイトのアドレスが http:// でも https:// でもないため、開きません";
    return std::string("サイトのアドレスが http:// でも https:// でもないため、開きません (") + scheme.get() + ":)";
}

std::string loadRedirectCause(const std::string& uri)
{
    const std::unique_ptr<char, decltype(&g_free)> scheme(g_uri_parse_scheme(uri.c_str()), g_free);
    if (!scheme)
        return "このページはほかの種類のアドレスへ移ろうとしたため、表示しません";
    return std::string("このページは ") + scheme.get() + ": のアドレスへ移ろうとしたため、表示しません";
}

std::string loadCertificateCause() { return "サイトの証明書が正しくありません (安全のため表示しません)"; }

std::string loadTimeoutCause(int seconds)
{
    return "サイトが " + std::to_string(seconds) + " 秒以内に応答しませんでした";
}
