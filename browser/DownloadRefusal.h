#pragma once
// Keeps a web view's pages from downloading anything: a response that WebKit would save rather than show (an
// attachment, a type it cannot show) is refused before it is read, and a download started any other way (a
// link with a download attribute) is cancelled as it starts, before a file is chosen, made or touched.
#include "platform/gobject/GObjectRef.h"

#include <sigc++/signal.h>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitDownload WebKitDownload;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

// What the status bar says when a download was refused.
constexpr const char* downloadRefusedText = "Wordlark はファイルをダウンロードしません。";

class DownloadRefusal {
public:
    // Watches view and its web context for as long as this object lives.
    explicit DownloadRefusal(WebKitWebView* view);
    ~DownloadRefusal();
    DownloadRefusal(const DownloadRefusal&) = delete;
    DownloadRefusal& operator=(const DownloadRefusal&) = delete;

    // uri: the address that would have been saved.
    using RefusedSignal = sigc::signal<void(const std::string&)>;
    RefusedSignal& signalRefused() { return refused_; }

    // Its step of the view's policy chain (platform/webview/PolicyChain): true when it decided.
    bool decide(WebKitPolicyDecision* decision, int type);

private:
    static void onDownloadStarted(WebKitWebContext* context, WebKitDownload* download, DownloadRefusal* self);
    void refused(const char* uri);

    GObjectRef<WebKitWebView> view_;
    RefusedSignal refused_;
};
