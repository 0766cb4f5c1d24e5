#include "support/TestServer.h"

#include <libsoup/soup.h>

#include <stdexcept>

TestServer::TestServer() : server_(soup_server_new("server-header", "wordlark-test", nullptr))
{
    soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&TestServer::handle), this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GError* error = nullptr;
    if (!soup_server_listen(server_, address, SoupServerListenOptions(0), &error)) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("test server: " + message);
    }
    g_object_unref(address);
    g_object_unref(loopback);
    GSList* uris = soup_server_get_uris(server_);
    base_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestServer::~TestServer()
{
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void TestServer::serve(const std::string& path, const Page& page) { pages_[path] = page; }

void TestServer::handle(SoupServer*, SoupServerMessage* message, const char* path, void*, void* self)
{
    auto* server = static_cast<TestServer*>(self);
    GUri* uri = soup_server_message_get_uri(message);
    std::string full = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        full += std::string("?") + query;
    if (std::string(path) != "/favicon.ico")
        server->requests_.push_back(full);

    TestServer::Page page;
    auto found = server->pages_.find(path);
    if (found != server->pages_.end()) {
        page = found->second;
    } else {
        gchar* escaped = g_markup_escape_text(full.c_str(), -1);
        page.body = std::string("<!doctype html><html><head><title>page</title></head><body><p id=\"request\">")
            + escaped + "</p></body></html>";
        g_free(escaped);
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : page.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_server_message_set_status(message, page.status, nullptr);
    soup_server_message_set_response(message, page.contentType.c_str(), SOUP_MEMORY_COPY, page.body.data(),
        page.body.size());
}
