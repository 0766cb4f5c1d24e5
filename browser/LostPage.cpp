/*
 * Answers the view's signal of a lost page with a message page and then releases the waiting
 * navigation, from construction until the destructor disconnects the signal.
 */
#include "browser/LostPage.h"

#include "browser/MessagePage.h"
#include "platform/script/RunLimit.h"
#include "platform/webview/WebView.h"

std::string pageLossDetail(PageLoss cause)
{
    switch (cause) {
    case PageLoss::memoryLimit:
        return "ページがメモリーを使いすぎたため、表示を止めました。";
    case PageLoss::scriptTimeLimit:
        return "サイトスクリプトが" + std::to_string(scriptRunLimitSeconds) + "秒で終わらなかったため、止めました。";
    case PageLoss::notAnswering:
        return "ページが応答しなかったため、止めました。";
    case PageLoss::crashed:
        // Leaves the switch instead of returning, so that the line after it also covers a value
        // outside the enumeration.
        break;
    }
    return "ページを表示するプロセスが異常終了しました。";
}

LostPage::LostPage(WebView& view) : view_(view), unanswered_(view)
{
    lost_ = view_.signalPageLost().connect(sigc::mem_fun(*this, &LostPage::lost));
}

LostPage::~LostPage() { lost_.disconnect(); }

void LostPage::lost(PageLoss cause, const std::string& uri)
{
    // The message first: a navigation that waited for the page then replaces it.
    showMessagePage(view_.webView(), pageLostTitle, pageLossDetail(cause), uri);
    unanswered_.goAhead();
}
