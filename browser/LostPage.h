#pragma once
// A page whose web process ended is replaced by a message page that names the cause and offers the page's address
// again: left alone, the view would keep the dead page's last picture and answer nothing. When the program
// stopped the page because a navigation was kept waiting by it, that navigation then goes ahead.
#include "browser/UnansweredNavigation.h"
#include "platform/webview/PageLoss.h"

#include <string>

class WebView;

// What the message page says: the title is the same for every cause, the detail names it.
constexpr const char* pageLostTitle = "ページの表示が中断されました";
std::string pageLossDetail(PageLoss cause);

class LostPage {
public:
    explicit LostPage(WebView& view);
    ~LostPage();
    LostPage(const LostPage&) = delete;
    LostPage& operator=(const LostPage&) = delete;

private:
    void lost(PageLoss cause, const std::string& uri);

    WebView& view_;
    UnansweredNavigation unanswered_;
    sigc::connection lost_;
};
