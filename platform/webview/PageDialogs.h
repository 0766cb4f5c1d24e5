#pragma once
// The dialogs that a page's scripts open (alert, confirm, prompt, print), shown over the view's window instead
// of being drawn inside the view, and closed with their page: when the view starts another page or loses its
// web process, an open dialog goes as if cancelled. A page that asks before it is left is never asked about:
// it may always go. A page that opens its dialogs one after another is offered, from its second dialog in a
// short time, to show none any more; then, as while the view waits to leave the page, its dialogs are answered
// at once (cancelled). The time that dialogs wait for the user is counted, so that a script's run limit can leave
// it out.
#include <cstdint>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitScriptDialog WebKitScriptDialog;
typedef struct _WebKitPrintOperation WebKitPrintOperation;
typedef struct _GtkWidget GtkWidget;

class PageDialogs {
public:
    // Handles view's dialogs for as long as this object lives.
    explicit PageDialogs(WebKitWebView* view);
    ~PageDialogs();
    PageDialogs(const PageDialogs&) = delete;
    PageDialogs& operator=(const PageDialogs&) = delete;

    // Closes every open dialog as if cancelled.
    void closeAll();
    // The view is about to leave the page: its dialogs are closed, and those it opens until the next page is
    // shown are answered at once.
    void leavingPage();
    // How long, in microseconds, the view's dialogs have waited for the user so far, the open ones included.
    std::int64_t waitingTime() const;

private:
    struct Open {
        WebKitScriptDialog* dialog; // a reference is held
        GtkWidget* window;
        GtkWidget* entry; // for a prompt, else null
        GtkWidget* showNoMore; // the check box, else null
    };

    static int onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, PageDialogs* self);
    static int onPrint(WebKitWebView* view, WebKitPrintOperation* operation, PageDialogs* self);
    static void onResponse(GtkWidget* window, int response, PageDialogs* self);
    void answer(GtkWidget* window, bool confirmed);
    void opened();
    void closed();

    WebKitWebView* view_;
    std::vector<Open> open_;
    bool answerAtOnce_ = false; // until the next page is shown
    std::int64_t lastClosedAt_ = 0; // of this page's latest dialog
    int waitingCount_ = 0; // dialogs open, the print dialog included
    std::int64_t waitingSince_ = 0;
    std::int64_t waitedBefore_ = 0; // by the dialogs closed so far
};
