#pragma once
// The text selected in the page, known at every moment (the context menu needs it at once), and the page's
// double-clicks with the word they selected. Learnt from a script world of our own that page scripts cannot see,
// through the web-process extension.
#include <sigc++/signal.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserMessage WebKitUserMessage;

class PageSelection {
public:
    explicit PageSelection(WebKitWebView* view);
    ~PageSelection();
    PageSelection(const PageSelection&) = delete;
    PageSelection& operator=(const PageSelection&) = delete;

    // The top-level page's selected text (at most its first 1000 characters); empty without a selection.
    const std::string& text() const { return text_; }
    // Copies the page's selection to the clipboard; selects the whole page.
    void copy();
    void selectAll();

    // Raised with the selected text after a double-click in the page.
    sigc::signal<void(const std::string&)>& signalDoubleClick() { return doubleClick_; }

private:
    static void onLoadChanged(WebKitWebView* view, int event, PageSelection* self);
    static int onMessage(WebKitWebView* view, WebKitUserMessage* message, PageSelection* self);

    WebKitWebView* view_;
    std::string text_;
    sigc::signal<void(const std::string&)> doubleClick_;
};
