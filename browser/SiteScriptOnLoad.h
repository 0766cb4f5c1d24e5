#pragma once
// A result page that has loaded runs its site's script (when the settings say scripts run). Look-ups made
// meanwhile wait for the run's end; the one that then navigates is announced.
#include "browser/Script.h"
#include "search/SearchBroker.h"

#include <functional>
#include <sigc++/signal.h>
#include <string>

class Preferences;
class WebView;

class SiteScriptOnLoad {
public:
    // selectedSite: the index of the site whose tab is selected (the page's site). preferences: whether scripts
    // run, read at each page; borrowed.
    SiteScriptOnLoad(WebView& view, SearchBroker& broker, const Preferences& preferences, std::function<int()> selectedSite);
    SiteScriptOnLoad(const SiteScriptOnLoad&) = delete;
    SiteScriptOnLoad& operator=(const SiteScriptOnLoad&) = delete;

    // A document of the view completed: only the top-level page runs the script. Returns once the run is over.
    void documentCompleted(IDispatch* document);
    // A look-up waits for the run (see ScriptRunner::lookUpWaiting).
    void lookUpWaiting() { runner_.lookUpWaiting(); }
    // Ends a run now, with no box, and closes the boxes of earlier runs: the window goes.
    void stop()
    {
        runner_.stop();
        runner_.closeBoxes();
    }

    // The top-level page has loaded and stands as its script left it (or as it came, without one); raised before a
    // look-up that waited goes on.
    sigc::signal<void()>& signalPageReady() { return pageReady_; }
    // The look-up that waited for the run and navigated as the run ended.
    sigc::signal<void(const SearchRequest&)>& signalSent() { return sent_; }

private:
    WebView& view_;
    SearchBroker& broker_;
    const Preferences& preferences_;
    std::function<int()> selectedSite_;
    ScriptRunner runner_;
    sigc::signal<void(const SearchRequest&)> sent_;
    sigc::signal<void()> pageReady_;
};
