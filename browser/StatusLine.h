#pragma once
// The one line of the status bar: "読み込み中… <site>" with the progress while a page loads, a link's address
// while the pointer is over it, a failed load's cause until the next load; empty otherwise.
#include <functional>
#include <sigc++/signal.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitHitTestResult WebKitHitTestResult;

class StatusLine {
public:
    // siteName: the name of the site whose page is loading, asked as a load starts.
    StatusLine(WebKitWebView* view, std::function<std::string()> siteName);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;

    const std::string& text() const { return text_; }
    // Raised with the new text whenever it changes.
    sigc::signal<void(const std::string&)>& signalChanged() { return changed_; }

    // Shows cause until a load starts after the one of the page shown in the failed page's place.
    void showFailure(const std::string& cause);
    // Shows text until the next load starts.
    void showNote(const std::string& text);

private:
    void setLoadText(const std::string& text);
    void update();
    static void onLoadChanged(WebKitWebView* view, int event, StatusLine* self);
    static void onProgress(WebKitWebView* view, void* spec, StatusLine* self);
    static void onMouseTarget(WebKitWebView* view, WebKitHitTestResult* hit, unsigned modifiers, StatusLine* self);

    WebKitWebView* view_;
    std::function<std::string()> siteName_;
    std::string loadingSite_;
    bool loading_ = false;
    bool failurePageNext_ = false;
    std::string loadText_;  // loading, or the failure's cause
    std::string hoverText_; // the link under the pointer
    std::string text_;
    sigc::signal<void(const std::string&)> changed_;
};
