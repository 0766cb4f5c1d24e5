#pragma once
// The page's context menu: "「…」を調べる" first when the selected text makes a word, to look it up; of WebKit's
// entries only those a look-up window needs are kept, each with a Japanese caption.
#include "platform/gobject/GObjectRef.h"

#include <sigc++/signal.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitHitTestResult WebKitHitTestResult;
typedef struct _GSimpleAction GSimpleAction;
typedef union _GdkEvent GdkEvent;
class PageSelection;

class PageContextMenu {
public:
    PageContextMenu(WebKitWebView* view, const PageSelection& selection);
    ~PageContextMenu();
    PageContextMenu(const PageContextMenu&) = delete;
    PageContextMenu& operator=(const PageContextMenu&) = delete;

    // Raised with the selected word when the user picks the look-up entry.
    sigc::signal<void(const std::string&)>& signalLookUp() { return lookUp_; }

    // The entry's caption for a selection: its first few characters, on one line.
    static std::string lookUpCaption(const std::string& selection);

private:
    static int onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
        PageContextMenu* self);
    static void onActivate(GSimpleAction* action, void* parameter, PageContextMenu* self);

    WebKitWebView* view_;
    const PageSelection& selection_;
    GObjectRef<GSimpleAction> lookUpAction_;
    std::string menuSelection_; // the selection when the menu opened
    sigc::signal<void(const std::string&)> lookUp_;
};
