#include "browser/SiteScriptOnLoad.h"

#include "platform/webview/WebView.h"
#include "settings/Preferences.h"

#include <utility>

SiteScriptOnLoad::SiteScriptOnLoad(
    WebView& view, SearchBroker& broker, const Preferences& preferences, std::function<int()> selectedSite)
    : view_(view), broker_(broker), preferences_(preferences), selectedSite_(std::move(selectedSite))
{
}

void SiteScriptOnLoad::documentCompleted(IDispatch* completed)
{
    // Frames complete as well; only the top-level page runs the script.
    const ComPtr<IUnknown> viewIdentity = identityOf(view_.defaultInterface());
    const ComPtr<IUnknown> completedIdentity = identityOf(completed);
    if (!viewIdentity || !completedIdentity || viewIdentity != completedIdentity)
        return;
    const SiteList& sites = broker_.sites();
    const int index = selectedSite_();
    if (!preferences_.callScript() || index < 0 || std::size_t(index) >= sites.size()) {
        pageReady_.emit();
        return;
    }
    const ComPtr<IDispatch> document = view_.Document();
    // A copy: the run handles other events while it waits for the page.
    const Site site = sites[index];
    // Look-ups made meanwhile wait for the run's end.
    broker_.hold();
    runner_.run(site.script(), document.get(), site.name());
    pageReady_.emit();
    if (const auto sent = broker_.release())
        sent_.emit(*sent);
}
