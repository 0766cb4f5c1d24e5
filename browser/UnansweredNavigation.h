#pragma once
// A navigation that a hung page keeps from starting: the page's web process is stopped once it has not answered
// for the run limit, and the navigation then goes ahead in a new one. A page that is only slow (its process
// still answers) is left alone.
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
