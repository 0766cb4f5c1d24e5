#pragma once
// The main window on sites served by the test server, for the tests of what the user does with the page.
// The clipboard is not read on activation and no site script runs, so only the searches under test happen.
#include "app/MainForm.h"
#include "support/AppFixture.h"
#include "support/DragSource.h"
#include "support/TestServer.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class PageFixture : public testing::Test {
protected:
    // sites: (name, path with "*" on the test server); behaviour: more lines of [Behavior]; siteKeys: more lines
    // of [Sites].
    void start(const std::vector<std::pair<std::string, std::string>>& sites, const std::string& behaviour = "",
        const std::string& siteKeys = "");
    // sites: (name, full URL template).
    void startOn(const std::vector<std::pair<std::string, std::string>>& sites, const std::string& behaviour = "",
        const std::string& siteKeys = "");
    void TearDown() override;

    // Puts word into the word box, searches it and waits until its page has loaded.
    void lookUpAndWait(const std::string& word);
    // Waits until the view has finished loading an address that contains part.
    bool waitForPage(const std::string& part, int timeoutMs = 10000);
    std::string pageUri() const;
    std::string word() const;
    WebKitWebView* view() const { return form_->View->webView(); }
    // The point x, y of the page on the screen.
    ScreenPoint pagePoint(int x, int y) const;
    // Where the element with id is in the page, on the screen (its middle).
    ScreenPoint elementPoint(const std::string& id) const;
    // Moves the pointer there and clicks a button, with the given keys held (xdotool names, may be empty).
    void clickAt(ScreenPoint point, int button = 1, const std::string& heldKeys = "");

    TestServer server_;
    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<TMainFormUI> form_;
};
