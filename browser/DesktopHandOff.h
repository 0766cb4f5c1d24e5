#pragma once
// What a page may hand to other programs through the desktop: one address per click, the address of the link
// the user clicked in the top document (a frame, a timer or a click handler's own navigations hand nothing
// over). A web or mail address opens at once; any other scheme, whose program may be anything the desktop has
// registered, only after a question each time.
#include "platform/gobject/GObjectRef.h"

#include <functional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitNavigationAction WebKitNavigationAction;
typedef struct _WebKitUserMessage WebKitUserMessage;
typedef struct _GtkWidget GtkWidget;

class DesktopHandOff {
public:
    using Opener = std::function<void(const std::string& uri)>;

    explicit DesktopHandOff(WebKitWebView* view);
    ~DesktopHandOff();
    DesktopHandOff(const DesktopHandOff&) = delete;
    DesktopHandOff& operator=(const DesktopHandOff&) = delete;

    // Who opens an address on the desktop (tests put a recorder here).
    void setOpener(Opener opener) { opener_ = std::move(opener); }
    // The desktop's handler for uri's scheme (its web browser for http and https).
    static void openOnDesktop(const std::string& uri);

    // A navigation of the page wants to leave the program; the caller ignores it in the view either way.
    void offer(WebKitNavigationAction* action);

    // The open question, or null.
    GtkWidget* question() const { return question_; }

private:
    static int onLinkClicked(WebKitWebView* view, WebKitUserMessage* message, DesktopHandOff* self);
    void ask(const std::string& uri);
    void closeQuestion();
    void open(const std::string& uri);

    GObjectRef<WebKitWebView> view_;
    Opener opener_;
    std::string clickedLink_; // the link of the latest click, until it is handed over
    GtkWidget* question_ = nullptr;
    std::string questionUri_;
};
