#include "browser/FailurePage.h"

#include "platform/gobject/Guarded.h"
#include "platform/core/WebAddress.h"

#include "browser/LoadFailure.h"
#include "browser/MessagePage.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>


FailurePage::FailurePage(WebKitWebView* view, std::function<std::string()> siteName, int answerSeconds)
    : view_(view), siteName_(std::move(siteName)), answerSeconds_(answerSeconds)
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), this);
}

FailurePage::~FailurePage()
{
    stopTimer();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void FailurePage::stopTimer()
{
    if (timer_)
        g_source_remove(timer_);
    timer_ = 0;
}

void FailurePage::show(const std::string& uri, const std::string& cause, bool networkAbsent)
{
    stopTimer();
    certificateCheck_.cancel();
    // Replacing the load cancels it, which reports no failure of its own.
    if (!networkAbsent || !offlineStandIn_ || !offlineStandIn_()) {
        const std::string name = siteName_ ? siteName_() : std::string();
        const std::string title = name.empty() ? "ページを読み込めませんでした" : name + " のページを読み込めませんでした";
        showMessagePage(view_, title, cause, uri, uri);
    }
    // An error must not unwind through WebKit's or GLib's C frames.
    guarded([&] { failed_.emit(cause); });
}

void FailurePage::refuse(const std::string& uri) { show(uri, loadSchemeCause(uri)); }

bool FailurePage::decide(WebKitPolicyDecision* decision, int type)
{
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        requestedUri_ = uri ? uri : "";
    }
    return FALSE; // decides nothing
}

void FailurePage::onLoadChanged(WebKitWebView* view, int event, FailurePage* self)
{
    if (event == WEBKIT_LOAD_STARTED) {
        self->stopTimer();
        self->certificateCheck_.cancel(); // the failed page's check is no longer wanted
        // The view names a link's address only once the page answers.
        const char* shown = webkit_web_view_get_uri(view);
        self->loadingUri_ = !self->requestedUri_.empty() ? self->requestedUri_ : shown ? shown : "";
        self->requestedUri_.clear();
        if (isMessagePageUri(self->loadingUri_.c_str()))
            return;
        // WebKit itself waits far longer for a silent server, with nothing to show meanwhile.
        self->timer_ = g_timeout_add_seconds(unsigned(self->answerSeconds_), GSourceFunc(onNoAnswer), self);
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->stopTimer(); // the site has answered
        // A port that WebKit never connects to fails without a word: an empty page takes the address's place.
        const char* shown = webkit_web_view_get_uri(view);
        if (g_strcmp0(shown, "about:blank") == 0 && isWebAddress(self->loadingUri_))
            self->show(self->loadingUri_, loadBlockedCause(self->loadingUri_));
    } else if (event == WEBKIT_LOAD_FINISHED) {
        self->stopTimer();
    }
}

int FailurePage::onLoadFailed(WebKitWebView*, int, const char* failingUri, GError* error, FailurePage* self)
{
    const std::string uri = failingUri ? failingUri : "";
    if (mayHideARefusedCertificate(error, uri)) {
        // The program asks the site itself, so that a certificate that is not valid is named as such.
        const std::string unexplained = loadFailureCause(error);
        self->certificateCheck_.start(uri, self->answerSeconds_, [self, uri, unexplained](const GError* found) {
            const std::string cause = found ? loadFailureCause(found) : std::string();
            self->show(uri, cause.empty() ? unexplained : cause, isNetworkAbsence(found));
        });
        return TRUE; // instead of WebKit's own error page
    }
    std::string cause = loadFailureCause(error);
    if (cause.empty())
        return FALSE;
    // WebKit names a redirect it does not follow (to data:, file: …) as a port it may not use.
    if (!uri.empty() && !isWebAddress(uri))
        cause = loadRedirectCause(uri);
    self->show(uri, cause, isNetworkAbsence(error));
    return TRUE; // instead of WebKit's own error page
}

int FailurePage::onTlsErrors(WebKitWebView*, const char* failingUri, GTlsCertificate*, int, FailurePage* self)
{
    self->show(failingUri ? failingUri : "", loadCertificateCause());
    return TRUE;
}

int FailurePage::onNoAnswer(FailurePage* self)
{
    self->timer_ = 0;
    self->show(self->loadingUri_, loadTimeoutCause(self->answerSeconds_), true);
    return G_SOURCE_REMOVE;
}
