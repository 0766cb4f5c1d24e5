/*
 * Writes texts into addresses of the program's own scheme and serves the HTML for them when WebKit
 * asks. showMessagePage() encodes its texts as parameters; servePage() gets the address back, and
 * pageHtml() decodes them, escapes them and fills the form. A whole page goes another way:
 * showOwnPage() stores its HTML in ownPages(), and the address carries just its name. That HTML is
 * served as it stands, so its texts must be escaped beforehand. registerMessagePages() has to run
 * on the view's context before either kind can load.
 */
#include "browser/MessagePage.h"

#include "platform/core/WebAddress.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>

extern "C" GResource* wordlark_pages_get_resource(void);

namespace {
constexpr const char* scheme = "wordlark";
// Must begin with the scheme above: one is registered with WebKit, the other builds and recognises
// the addresses.
constexpr const char* pagePrefix = "wordlark:message?";

std::string escaped(const std::string& text)
{
    const std::unique_ptr<gchar, decltype(&g_free)> markup(g_markup_escape_text(text.c_str(), -1), g_free);
    return markup.get();
}

std::string parameter(GHashTable* parameters, const char* name)
{
    // A query that cannot be parsed gives a null table, and each parameter then reads as empty.
    const auto* value = parameters ? static_cast<const char*>(g_hash_table_lookup(parameters, name)) : nullptr;
    return value ? value : "";
}

// The page's form (browser/message-page.html) with each {{name}} replaced by its value, in one pass so that a
// value is never read as form; a part between <!--{{name?}}--> and <!--{{/name?}}--> stays only when name has
// a value. GLib has no such filler, and the form needs no more than this.
std::string filled(const std::string& form, const std::map<std::string, std::string>& values)
{
    const auto valueOf = [&](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string() : found->second;
    };
    std::string page;
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = form.find("{{", at);
        // Without an opening mark, close is npos too, so the one test below ends the loop in both
        // cases. An opening mark that is not closed is copied as plain text.
        const std::size_t close = open == std::string::npos ? open : form.find("}}", open);
        if (close == std::string::npos) {
            page.append(form, at, std::string::npos);
            return page;
        }
        // With the form "a{{x}}b", open is 1 and close is 4, so the name is the 1 character at 3
        // and reading goes on at 6. If x is "{{y}}", the page becomes "a{{y}}b", and the inserted
        // braces are not looked at again.
        std::string name = form.substr(open + 2, close - open - 2);
        if (name.empty() || name.back() != '?') {
            page.append(form, at, open - at);
            page += valueOf(name);
            at = close + 2;
            continue;
        }
        // A section's markers are whole comments, left out of the page.
        constexpr std::size_t commentOpen = 4; // "<!--"
        constexpr std::size_t commentClose = 3; // "-->"
        // The marks around the braces are counted, not searched for, so a marker must be written
        // without spaces. In "p<!--{{x?}}-->q", open is 5 and close is 9: 5 - 4 = 1 character is
        // copied, and reading goes on at 9 + 2 + 3 = 14, the q. Two markers back to back copy 0
        // characters between them.
        page.append(form, at, (open >= commentOpen ? open - commentOpen : open) - at);
        at = close + 2 + commentClose;
        name.pop_back();
        // A section with a value loses just its markers; its content goes through the same loop,
        // so it may hold values and further sections. An end marker, whose name starts with a
        // slash, needs nothing more than being left out.
        if (name.front() != '/' && valueOf(name).empty()) {
            const std::string end = "<!--{{/" + name + "?}}-->";
            const std::size_t endAt = form.find(end, at);
            // Without its end marker, an empty section reaches to the end of the form.
            at = endAt == std::string::npos ? form.size() : endAt + end.size();
        }
    }
}

std::string pageForm(const std::string& name = "message-page.html")
{
    g_autoptr(GBytes) bytes = g_resource_lookup_data(wordlark_pages_get_resource(),
        ("/org/wordlark/pages/" + name).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    // An unknown name gives an empty form, and so an empty page.
    if (!bytes)
        return std::string();
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data, size);
}

// The program's own pages of whole HTML, by name; they live as long as the program.
std::map<std::string, std::string>& ownPages()
{
    static std::map<std::string, std::string> pages;
    return pages;
}

// The texts travel in the page's own address, so that reloading or going back to it shows it again.
std::string pageHtml(const char* query)
{
    // Decodes %XX but leaves a plus sign as it is, which matches g_uri_escape_string, where a
    // space becomes %20.
    g_autoptr(GHashTable) parameters = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    const std::string page = parameter(parameters, "page");
    // A page name takes precedence over the other parameters. link is not read here, so the
    // address of a link on a page serves that same page.
    if (!page.empty()) {
        const auto found = ownPages().find(page);
        return found == ownPages().end() ? std::string() : found->second;
    }
    const std::string title = parameter(parameters, "title");
    const std::string detail = parameter(parameters, "detail");
    const std::string retry = parameter(parameters, "retry");
    const std::string address = parameter(parameters, "address");
    // Read from the resources once, when the first message page is served.
    static const std::string form = pageForm();
    // retry is tested again because it comes from the address, not straight from
    // showMessagePage(). An address that fails the test becomes empty, which also drops a section
    // of the form that depends on retry.
    return filled(form, {{"title", escaped(title)}, {"detail", escaped(detail)}, {"address", escaped(address)},
                            {"retry", isWebAddress(retry) ? escaped(retry) : std::string()}});
}

void servePage(WebKitURISchemeRequest* request, gpointer)
{
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // WebKit sends each address of the scheme here, also those without the message prefix. The
    // check also proves that uri is not null and is at least as long as the prefix skipped below.
    if (!isMessagePageUri(uri)) {
        g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    const std::string html = pageHtml(uri + std::char_traits<char>::length(pagePrefix));
    // g_bytes_new copies the text, because WebKit may read the stream after html has gone out of
    // scope.
    g_autoptr(GBytes) bytes = g_bytes_new(html.data(), html.size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, gint64(html.size()));
    webkit_uri_scheme_response_set_content_type(response, "text/html; charset=utf-8");
    // The page is text only: nothing in it may run or load, whatever the texts hold.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    // The response takes over the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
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
    g_autoptr(GString) uri = g_string_new(pagePrefix);
    const auto add = [&uri](const char* name, const std::string& value, bool first) {
        // Escapes &, = and all non-ASCII characters, so that a text cannot begin a parameter of
        // its own: "A&B" travels as "A%26B".
        g_autofree gchar* encoded = g_uri_escape_string(value.c_str(), nullptr, FALSE);
        g_string_append_printf(uri, "%s%s=%s", first ? "" : "&", name, encoded);
    };
    add("title", title, true);
    add("detail", detail, false);
    if (isWebAddress(retryUrl))
        add("retry", retryUrl, false);
    if (!address.empty())
        add("address", address, false);
    webkit_web_view_load_uri(view, uri->str);
}

bool isMessagePageUri(const char* uri) { return uri && g_str_has_prefix(uri, pagePrefix); }

std::string filledPageForm(const std::string& formName, const std::map<std::string, std::string>& values)
{
    return filled(pageForm(formName), values);
}

std::string ownPageUri(const std::string& name, const std::string& link)
{
    // For the name "a b" and the link "1&2", the address is
    // wordlark:message?page=a%20b&link=1%262.
    const std::unique_ptr<gchar, decltype(&g_free)> encodedName(g_uri_escape_string(name.c_str(), nullptr, FALSE), g_free);
    std::string uri = std::string(pagePrefix) + "page=" + encodedName.get();
    if (!link.empty()) {
        const std::unique_ptr<gchar, decltype(&g_free)> encodedLink(g_uri_escape_string(link.c_str(), nullptr, FALSE), g_free);
        uri += std::string("&link=") + encodedLink.get();
    }
    return uri;
}

void showOwnPage(WebKitWebView* view, const std::string& name, const std::string& html)
{
    // Stored before the load, since pageHtml() looks the name up when WebKit asks for the address.
    // An older entry of the same name in the view's history will show the new HTML as well.
    ownPages()[name] = html;
    webkit_web_view_load_uri(view, ownPageUri(name).c_str());
}

std::string escapedForPage(const std::string& text) { return escaped(text); }
