#pragma once
// A navigation that the page keeps from starting: once it has waited for the run limit, the page's web process is
// stopped, whether WebKit counts it as answering or not (a page that opens dialog after dialog answers), and the
// navigation then goes ahead in a new one (goAhead, once the loss has been shown).
#include <sigc++/connection.h>
#include <string>

class WebView;

class UnansweredNavigation {
public:
    explicit UnansweredNavigation(WebView& view);
    ~UnansweredNavigation();
    UnansweredNavigation(const UnansweredNavigation&) = delete;
    UnansweredNavigation& operator=(const UnansweredNavigation&) = delete;

    // After the view lost its page: when this stopped it, loads the navigation that waited; true if it did.
    bool goAhead();

private:
    void navigating(const std::string& uri);
    static int onTimeUp(UnansweredNavigation* self);
    void stopWatching();

    WebView& view_;
    sigc::connection navigating_;
    std::string waitingUri_;
    unsigned timer_ = 0;
    bool stopped_ = false;
};
