#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

// An HTTP server on 127.0.0.1 that runs in the test's main loop, serves fixed pages and records every request.
class TestServer {
public:
    struct Page {
        std::string body;
        std::string contentType = "text/html; charset=utf-8";
        std::map<std::string, std::string> headers;
        unsigned status = 200;
    };

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Serves page at path (exact match); any other path gets a small HTML page that names the request.
    void serve(const std::string& path, const Page& page);
    void serve(const std::string& path, const std::string& html)
    {
        Page page;
        page.body = html;
        serve(path, page);
    }

    // Requests for path get their answer only once release() is called: a site that is slow to answer.
    void hold(const std::string& path) { held_.insert(path); }
    // Sends the answers held so far; from now on every request is answered at once.
    void release();

    // "http://127.0.0.1:PORT" without a trailing slash.
    const std::string& base() const { return base_; }
    std::string url(const std::string& pathAndQuery) const { return base_ + pathAndQuery; }

    // Every request's path with its query (as sent, still percent-encoded), oldest first; favicons left out.
    std::vector<std::string> requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, void* query, void* self);

    SoupServer* server_;
    std::string base_;
    std::map<std::string, Page> pages_;
    std::vector<std::string> requests_;
    std::set<std::string> held_;
    std::vector<SoupServerMessage*> waiting_; // held answers, each with a reference
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago): connections to it are refused.
int refusingPort();
