#pragma once
// Saved copies of pages (MHTML files in one folder) shown in the web view under a local scheme of the program's
// own: answered as multipart/related with a Content-Security-Policy that lets no script run and no frame load,
// so that a copy neither runs the page's handlers again nor reaches the network. A copy whose parts are missing
// never finishes loading: the view reports no document for these pages, and nothing waits for their end.
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

// Serves the copies in folder in every view of context. Call once per context, before its first view loads.
void registerOfflinePages(WebKitWebContext* context, const std::string& folder);

// The address of the copy with the given file name in that folder (a name as OfflineCopies makes them).
std::string offlinePageUri(const std::string& fileName);

// Whether uri (may be null) is one of the saved copies.
bool isOfflinePageUri(const char* uri);

// The policy the copies are shown under.
extern const char* const offlinePagePolicy;
