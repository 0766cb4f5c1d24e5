#pragma once
// A navigation that the page keeps from starting: once it has waited for the run limit, the page's web process is
// stopped, whether WebKit counts it as answering or not (a page that opens dialog after dialog answers), and the
// navigation then goes ahead in a new one.
#include <string>

typedef struct _WebKitWebView WebKitWebView;

class UnansweredNavigation {
public:
    explicit UnansweredNavigation(WebKitWebView* view);
    ~UnansweredNavigation();
    UnansweredNavigation(const UnansweredNavigation&) = delete;
    UnansweredNavigation& operator=(const UnansweredNavigation&) = delete;

    // The view has been asked to load uri.
    void navigating(const std::string& uri);

private:
    static int onTimeUp(UnansweredNavigation* self);
    void stopWatching();

    WebKitWebView* view_;
    std::string waitingUri_;
    unsigned timer_ = 0;
    bool stopped_ = false;
};
