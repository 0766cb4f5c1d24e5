#pragma once
// The program's own small pages, shown in the web view in place of a result page: a title, a line of detail and,
// when given, a link that loads an address again. They live under the program's own scheme, which web pages
// cannot open, and they are never a site's result page: the view reports no document for them, so no site
// script runs on them and no drop handler is attached to them.
//
//     showMessagePage(view, "ページを読み込めませんでした", "サーバーが見つかりません。", failedUrl);
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

// Serves the message pages in every view of context. Call once per context, before its first view loads.
void registerMessagePages(WebKitWebContext* context);

// Loads a message page into view (texts in UTF-8; they are shown as plain text). retryUrl: an http or https
// address offered as a link that loads it again; empty, or of any other scheme, for no link. address: a line
// under the detail that names the page concerned; empty for none.
void showMessagePage(WebKitWebView* view, const std::string& title, const std::string& detail,
    const std::string& retryUrl = std::string(), const std::string& address = std::string());

// Whether uri (may be null) is one of the program's message pages.
bool isMessagePageUri(const char* uri);
