#include "platform/MessagePage.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace {
constexpr const char* scheme = "wordlark";
constexpr const char* pagePrefix = "wordlark:message?";

std::string escaped(const std::string& text)
{
    const std::unique_ptr<gchar, decltype(&g_free)> markup(g_markup_escape_text(text.c_str(), -1), g_free);
    return markup.get();
}

std::string parameter(GHashTable* parameters, const char* name)
{
    const auto* value = parameters ? static_cast<const char*>(g_hash_table_lookup(parameters, name)) : nullptr;
    return value ? value : "";
}

bool isWebAddress(const std::string& url)
{
    return g_str_has_prefix(url.c_str(), "http://") || g_str_has_prefix(url.c_str(), "https://");
}

// The texts travel in the page's own address, so that reloading or going back to it shows it again.
std::string pageHtml(const char* query)
{
    GHashTable* parameters = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    const std::string title = parameter(parameters, "title");
    const std::string detail = parameter(parameters, "detail");
    const std::string retry = parameter(parameters, "retry");
    const std::string address = parameter(parameters, "address");
    if (parameters)
        g_hash_table_unref(parameters);
    std::string html = "<!doctype html><html lang=ja><meta charset=utf-8><title>" + escaped(title)
        + "</title><style>:root{color-scheme:light dark}body{font:14px sans-serif;margin:2em;color:#333}"
          "h1{font-size:1.3em}@media (prefers-color-scheme:dark){body{color:#ddd}}</style><h1>"
        + escaped(title) + "</h1><p>" + escaped(detail) + "</p>";
    if (!address.empty())
        html += "<p id=address style=\"word-break:break-all;opacity:.75\">" + escaped(address) + "</p>";
    if (isWebAddress(retry))
        html += "<p><a id=retry href=\"" + escaped(retry) + "\">再読み込み</a></p>";
    return html;
}

void servePage(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!isMessagePageUri(uri)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string html = pageHtml(uri + std::char_traits<char>::length(pagePrefix));
    GBytes* bytes = g_bytes_new(html.data(), html.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(html.size()));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    // The page is text only: nothing in it may run or load, whatever the texts hold.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}
}

void registerMessagePages(WebKitWebContext* context)
{
    webkit_web_context_register_uri_scheme(context, scheme, servePage, nullptr, nullptr);
    // A local scheme: no web page may navigate to it or load from it.
    webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), scheme);
}

void showMessagePage(WebKitWebView* view, const std::string& title, const std::string& detail, const std::string& retryUrl,
    const std::string& address)
{
    GString* uri = g_string_new(pagePrefix);
    const auto add = [uri](const char* name, const std::string& value, bool first) {
        gchar* encoded = g_uri_escape_string(value.c_str(), nullptr, FALSE);
        g_string_append_printf(uri, "%s%s=%s", first ? "" : "&", name, encoded);
        g_free(encoded);
    };
    add("title", title, true);
    add("detail", detail, false);
    if (isWebAddress(retryUrl))
        add("retry", retryUrl, false);
    if (!address.empty())
        add("address", address, false);
    webkit_web_view_load_uri(view, uri->str);
    g_string_free(uri, TRUE);
}

bool isMessagePageUri(const char* uri) { return uri && g_str_has_prefix(uri, pagePrefix); }
