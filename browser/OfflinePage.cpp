#include "browser/OfflinePage.h"

#include <webkit2/webkit2.h>

#include <cstring>

namespace {
constexpr const char* scheme = "wordlark-offline";
constexpr const char* prefix = "wordlark-offline:///";

// Only the names the copies' store makes: a hexadecimal digest and the suffix, so no address can reach
// another file.
bool isCopyName(const char* name)
{
    constexpr std::size_t digestLength = 64;
    if (std::strlen(name) != digestLength + std::strlen(".mhtml") || std::strcmp(name + digestLength, ".mhtml") != 0)
        return false;
    for (std::size_t i = 0; i < digestLength; ++i)
        if (!g_ascii_isxdigit(name[i]) || g_ascii_isupper(name[i]))
            return false;
    return true;
}

void finishWithError(WebKitURISchemeRequest* request, const char* message)
{
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message);
    webkit_uri_scheme_request_finish_error(request, error);
}

void serveCopy(WebKitURISchemeRequest* request, gpointer folderData)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* name = isOfflinePageUri(uri) ? uri + std::strlen(prefix) : "";
    if (!isCopyName(name)) {
        finishWithError(request, "no such copy");
        return;
    }
    g_autofree gchar* path = g_build_filename(static_cast<const char*>(folderData), name, nullptr);
    g_autoptr(GFile) file = g_file_new_for_path(path);
    g_autoptr(GFileInfo) info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    g_autoptr(GFileInputStream) stream = info ? g_file_read(file, nullptr, nullptr) : nullptr;
    if (!stream) {
        finishWithError(request, "the copy is gone");
        return;
    }
    g_autoptr(WebKitURISchemeResponse) response
        = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), g_file_info_get_size(info));
    webkit_uri_scheme_response_set_content_type(response, "multipart/related");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", offlinePagePolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}
}

// The copy's images, styles and fonts are found by their original addresses inside the copy itself.
const char* const offlinePagePolicy = "default-src 'none'; script-src 'none'; frame-src 'none'; child-src 'none'; "
                                      "object-src 'none'; form-action 'none'; base-uri 'none'; "
                                      "img-src * data: cid:; style-src * 'unsafe-inline' cid:; font-src * data: cid:";

void registerOfflinePages(WebKitWebContext* context, const std::string& folder)
{
    webkit_web_context_register_uri_scheme(context, scheme, serveCopy, g_strdup(folder.c_str()), g_free);
    // A local scheme: no web page may navigate to it or load from it; WebKit shows MHTML only from such a one.
    webkit_security_manager_register_uri_scheme_as_local(webkit_web_context_get_security_manager(context), scheme);
}

std::string offlinePageUri(const std::string& fileName) { return prefix + fileName; }

bool isOfflinePageUri(const char* uri) { return uri && g_str_has_prefix(uri, prefix); }
