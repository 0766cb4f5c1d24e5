#pragma once
// A look-up window needs nothing a page may ask of the desktop: full screen and pointer lock are refused (a page
// could dress itself up as the desktop's lock screen), and every permission request (location, notifications,
// camera and microphone, MIDI, security keys, reading the clipboard …) is denied without asking.
typedef struct _WebKitWebView WebKitWebView;

class PagePermissions {
public:
    explicit PagePermissions(WebKitWebView* view);
    ~PagePermissions();
    PagePermissions(const PagePermissions&) = delete;
    PagePermissions& operator=(const PagePermissions&) = delete;

private:
    WebKitWebView* view_;
};
