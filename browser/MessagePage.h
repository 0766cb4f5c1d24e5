#pragma once
// The program's own small pages, shown in the web view in place of a result page: a title, a line of detail and,
// when given, a link that loads an address again. They live under the program's own scheme, which web pages
// cannot open, and they are never a site's result page: the view reports no document for them, so no site
// script runs on them and no drop handler is attached to them.
//
//     showMessagePage(view, "ページを読み込めませんでした", "サーバーが見つかりません。", failedUrl);
#include <map>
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

// One of the program's own pages from its form among the pages' resources (browser/*.html): each {{name}}
// replaced by its value, which is HTML as it stands (escape texts with escapedForPage); a part between
// <!--{{name?}}--> and <!--{{/name?}}--> stays only when name has a value.
std::string filledPageForm(const std::string& formName, const std::map<std::string, std::string>& values);
// Loads such a page under the message pages' rules (nothing in it runs or loads; the view reports no document
// for it). Showing a page of the same name again replaces it.
void showOwnPage(WebKitWebView* view, const std::string& name, const std::string& html);
// The address of that page; with link, the address of a link on it that leads nowhere, for the program to act
// on when it is clicked.
std::string ownPageUri(const std::string& name, const std::string& link = std::string());
// The text as HTML shows it: <, >, & and quotes escaped.
std::string escapedForPage(const std::string& text);
