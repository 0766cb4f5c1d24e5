/*
 * Answers HTTP requests on a loopback port from a map of pages. libsoup calls handle() for each
 * request; it logs the request, fills in the response and, for a held path, pauses the message and
 * parks it in waiting_. release() or the destructor lets the parked answers go. A test must keep
 * the main loop running while it waits for an answer.
 */
#include "support/TestServer.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

TestServer::TestServer() : server_(soup_server_new("server-header", "wordlark-test", nullptr))
{
    soup_server_add_handler(server_, nullptr, reinterpret_cast<SoupServerCallback>(&TestServer::handle), this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system pick a free port, so the real number is read back from the server's
    // URIs once it listens.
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
    // Parked messages have signal handlers pointing at this object, so they are let go before the
    // server is.
    release();
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void TestServer::serve(const std::string& path, const Page& page) { pages_[path] = page; }

void TestServer::release()
{
    held_.clear();
    // The list is emptied first and each "finished" handler is removed before its message resumes,
    // so the reference taken in handle() is dropped once, here.
    for (SoupServerMessage* message : std::exchange(waiting_, {})) {
        g_signal_handlers_disconnect_by_data(message, this);
        soup_server_message_unpause(message);
        g_object_unref(message);
    }
}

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
    // The path comes without the query: "/a?x=1" is logged whole but finds the page and the hold
    // for "/a".
    auto found = server->pages_.find(path);
    if (found != server->pages_.end()) {
        page = found->second;
    } else {
        // Escaping makes the request show as text: "&" in a query becomes "&amp;" in the markup.
        gchar* escaped = g_markup_escape_text(full.c_str(), -1);
        page.body = std::string("<!doctype html><html><head><title>page</title></head><body><p id=\"request\">")
            + escaped + "</p></body></html>";
        g_free(escaped);
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : page.headers)
        soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_server_message_set_status(message, page.status, nullptr);
    // This sets Content-Type after the page's own headers, so contentType wins over an entry
    // there. The body is copied because page is gone before the answer is sent.
    soup_server_message_set_response(message, page.contentType.c_str(), SOUP_MEMORY_COPY, page.body.data(),
        page.body.size());
    if (server->held_.count(path)) {
        soup_server_message_pause(message);
        server->waiting_.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
        // A navigation that was replaced closes its connection: its answer is not waited for any more.
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage* finished, TestServer* self) {
            auto& waiting = self->waiting_;
            const auto found = std::find(waiting.begin(), waiting.end(), finished);
            if (found != waiting.end()) {
                waiting.erase(found);
                g_signal_handlers_disconnect_by_data(finished, self);
                g_object_unref(finished);
            }
        }), server);
    }
}

int refusingPort()
{
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    // Bound but never set to listen, the socket only serves to get a free port number; dropping
    // the last reference closes it.
    g_socket_bind(socket, any, TRUE, nullptr);
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    const int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    g_object_unref(any);
    g_object_unref(loopback);
    g_object_unref(socket);
    return port;
}
