#pragma once
// A page that does not arrive is replaced by one of the program's message pages: the site's name, the address,
// the cause in plain words and a 再読み込み link. A site that has not answered within the time limit counts as
// failed too. A certificate that is not valid is never offered to be ignored.
#include "browser/CertificateCheck.h"

#include <functional>
#include <sigc++/signal.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;
typedef struct _GTlsCertificate GTlsCertificate;

class FailurePage {
public:
    static constexpr int defaultAnswerSeconds = 30;

    // siteName: the name of the site whose page failed, asked when it fails.
    FailurePage(WebKitWebView* view, std::function<std::string()> siteName, int answerSeconds = defaultAnswerSeconds);
    ~FailurePage();
    FailurePage(const FailurePage&) = delete;
    FailurePage& operator=(const FailurePage&) = delete;

    // Asked when a page fails for want of the network, before the failure page is shown: true when it has put
    // something in the failed page's place (a kept copy), which then stands instead of the failure page.
    void setOfflineStandIn(std::function<bool()> standIn) { offlineStandIn_ = std::move(standIn); }

    // Raised with the cause after a failure page (or a stand-in) has replaced a page.
    sigc::signal<void(const std::string&)>& signalFailed() { return failed_; }

    // Shows why the view did not load uri, an address that is not http or https.
    void refuse(const std::string& uri);

    // Its step of the view's policy chain (platform/webview/PolicyChain): true when it decided.
    bool decide(WebKitPolicyDecision* decision, int type);

private:
    void show(const std::string& uri, const std::string& cause, bool networkAbsent = false);
    void stopTimer();
    static void onLoadChanged(WebKitWebView* view, int event, FailurePage* self);
    static int onLoadFailed(WebKitWebView* view, int event, const char* failingUri, GError* error, FailurePage* self);
    static int onTlsErrors(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate, int errors,
        FailurePage* self);
    static int onNoAnswer(FailurePage* self);

    WebKitWebView* view_;
    std::function<std::string()> siteName_;
    std::function<bool()> offlineStandIn_;
    int answerSeconds_;
    unsigned timer_ = 0;
    std::string requestedUri_; // the address of the main frame's last navigation, before its load starts
    std::string loadingUri_;
    CertificateCheck certificateCheck_;
    sigc::signal<void(const std::string&)> failed_;
};
