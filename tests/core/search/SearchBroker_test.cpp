/*
 * Drives a SearchBroker against a browser that only records URLs, and compares the recorded list
 * with the expected one. The settings text has to be written first, because the first call of
 * sites() opens the store and builds the catalogue from it. Brokers refer to that list, so store
 * and catalogue live until TearDown. What is probed is the broker's memory: the last request sent,
 * which lets it drop repeats, and the single request that may wait while it is held.
 */
#include "search/SearchBroker.h"

#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include "core/CoreTestSupport.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {
class RecordingBrowser : public BrowserControl {
public:
    void Navigate(const URLString& url) override
    {
        // The flag clears itself before the throw, so exactly one navigation fails, and a refused
        // URL never enters the list.
        if (failNext) {
            failNext = false;
            throw std::runtime_error("navigation refused");
        }
        urls.push_back(url);
    }

    std::vector<URLString> urls;
    bool failNext = false;
};

// Site 0 takes the word in its query with text after it, site 1 at the end of its path, so a
// recorded URL shows at once which site was asked.
const char* const twoSites = "[Sites]\n"
                             "NumSites=2\n"
                             "Site0.Name=Dictionary\n"
                             "Site0.URL=https://dict.example/?q=*&lang=en\n"
                             "Site1.Name=Wiki\n"
                             "Site1.URL=https://wiki.example/*\n";
}

// The sites of the settings file beside the executable, read as the program reads them.
class BrokerSettings : public ExeSideSettings {
protected:
    void TearDown() override
    {
        catalogue_.reset(); // before the store whose file it reads
        store_.reset();
        ExeSideSettings::TearDown();
    }
    // Built on the first call and kept, so settings written after that call have no effect on the
    // list within the same test.
    const SiteList& sites()
    {
        if (!catalogue_) {
            store_ = Preferences::forThisProgram();
            catalogue_.emplace(store_->file(), store_->scriptFolders());
        }
        return catalogue_->sites();
    }

private:
    // Declared before the catalogue: members are destroyed in reverse order, so the catalogue goes
    // first even without TearDown.
    std::unique_ptr<Preferences> store_;
    std::optional<SiteCatalogue> catalogue_;
};

class SearchBrokerTest : public BrokerSettings {
protected:
    void SetUp() override
    {
        BrokerSettings::SetUp();
        writeSettings(twoSites);
    }

    // Searches each request in turn and gives the URLs that reached the browser.
    std::vector<URLString> searched(const std::vector<SearchRequest>& requests)
    {
        // Browser and broker are new for each call, so no case can be taken for a repeat of the
        // one before it.
        RecordingBrowser browser;
        SearchBroker broker(&browser, sites());
        for (const SearchRequest& request : requests)
            broker.search(request);
        return browser.urls;
    }
};

TEST_F(SearchBrokerTest, SearchesTheSiteListItIsGiven)
{
    RecordingBrowser browser;
    const SearchBroker broker(&browser, sites());
    // Compares addresses, not contents: the broker must use the given list and not a copy.
    EXPECT_EQ(&sites(), &broker.sites());
    ASSERT_EQ(2u, broker.sites().size());
    EXPECT_EQ("Wiki", broker.sites()[1].name());
}

TEST_F(SearchBrokerTest, OnlyARepeatOfTheLastRequestIsDropped)
{
    // The empty word comes first to show that "nothing sent yet" differs from a request for site 0
    // with no word. In the last row only the first dog navigates: -1, 2 and 2147483647 are ignored
    // without replacing it, so the later {0, "dog"} is still a repeat.
    const struct {
        const char* what;
        std::vector<SearchRequest> requests;
        std::vector<URLString> urls;
    } cases[] = {
        {"an empty word, first of all", {{0, ""}}, {u"https://dict.example/?q=&lang=en"}},
        {"the same word on the same site", {{0, "cat"}, {0, "cat"}, {0, "cat"}}, {u"https://dict.example/?q=cat&lang=en"}},
        {"another site and back",
            {{0, "cat"}, {1, "cat"}, {0, "cat"}},
            {u"https://dict.example/?q=cat&lang=en", u"https://wiki.example/cat", u"https://dict.example/?q=cat&lang=en"}},
        {"letter case and a trailing space count",
            {{1, "Cat"}, {1, "cat"}, {1, "cat "}, {1, "cat "}},
            {u"https://wiki.example/Cat", u"https://wiki.example/cat", u"https://wiki.example/cat "}},
        {"a word in UTF-8", {{1, "\xE7\x8C\xAB"}, {1, "\xE7\x8C\xAB"}}, {u"https://wiki.example/猫"}},
        {"sites outside the list are ignored and remembered by nobody",
            {{0, "dog"}, {-1, "dog"}, {2, "dog"}, {2147483647, "dog"}, {0, "dog"}, {-1, ""}},
            {u"https://dict.example/?q=dog&lang=en"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.urls, searched(c.requests)) << c.what;
}

// The request is remembered only once Navigate has returned. After the throw {0, "cat"} is still
// the last, so repeating it is dropped, while {1, "cat"} goes out: two URLs in all.
TEST_F(SearchBrokerTest, ARequestWhoseNavigationFailedIsNotRemembered)
{
    RecordingBrowser browser;
    SearchBroker broker(&browser, sites());
    broker.search({0, "cat"});
    browser.failNext = true;
    EXPECT_THROW(broker.search({1, "cat"}), std::runtime_error);
    broker.search({0, "cat"}); // still the last one sent
    broker.search({1, "cat"});
    EXPECT_EQ((std::vector<URLString>{u"https://dict.example/?q=cat&lang=en", u"https://wiki.example/cat"}),
        browser.urls);
}

// Three searches give two URLs: the second is sent because the first was forgotten, and the third
// repeats the second.
TEST_F(SearchBrokerTest, ALostPagesRequestCountsAsNotSent)
{
    RecordingBrowser browser;
    SearchBroker broker(&browser, sites());
    broker.search({0, "cat"});
    broker.forgetLastRequest();
    broker.search({0, "cat"});
    broker.search({0, "cat"});
    EXPECT_EQ(2u, browser.urls.size());
}

TEST_F(SearchBrokerTest, WhileHeldTheLatestRequestWaitsAndIsSentOnRelease)
{
    // A newer request replaces the waiting one, and the comparison with the last sent request
    // happens on release. So a repeat of the shown page does wait but is then dropped, unless that
    // page was lost in the meantime.
    const struct {
        const char* what;
        std::vector<SearchRequest> whileHeld;
        bool pageLost;
        std::vector<URLString> urlsAfterRelease;
    } cases[] = {
        {"nothing asked", {}, false, {u"https://wiki.example/cat"}},
        {"the latest of several", {{0, "dog"}, {1, "fox"}}, false, {u"https://wiki.example/cat", u"https://wiki.example/fox"}},
        {"a repeat of the shown page", {{1, "cat"}}, false, {u"https://wiki.example/cat"}},
        {"a repeat of a lost page", {{1, "cat"}}, true, {u"https://wiki.example/cat", u"https://wiki.example/cat"}},
        {"outside the list", {{5, "cat"}}, false, {u"https://wiki.example/cat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingBrowser browser;
        SearchBroker broker(&browser, sites());
        broker.search({1, "cat"});
        broker.hold();
        for (const SearchRequest& request : c.whileHeld)
            broker.search(request);
        EXPECT_EQ(1u, browser.urls.size()) << "nothing navigates while held";
        // Two sites exist, so a last request with a siteId of 2 or more never waits. The empty()
        // test comes first because back() on an empty vector is undefined.
        EXPECT_EQ(!c.whileHeld.empty() && c.whileHeld.back().siteId < 2, broker.hasWaitingRequest());
        if (c.pageLost)
            broker.forgetLastRequest();
        broker.release();
        EXPECT_FALSE(broker.hasWaitingRequest());
        EXPECT_EQ(c.urlsAfterRelease, browser.urls);
    }
}

// Derives from BrokerSettings directly, so the text with the two sites is not written and the list
// is empty.
class SearchBrokerWithoutSettingsTest : public BrokerSettings {};

TEST_F(SearchBrokerWithoutSettingsTest, NoSitesMeansNoNavigation)
{
    RecordingBrowser browser;
    SearchBroker broker(&browser, sites());
    EXPECT_TRUE(broker.sites().empty());
    broker.search({-1, "word"});
    broker.search({0, "word"});
    EXPECT_TRUE(browser.urls.empty());
}

// search() tells whether it navigated; remember() replaces the last request without navigating.
// Here that turns dog back into cat, so cat is a repeat until it is forgotten. The URLs are cat,
// dog, cat.
TEST_F(SearchBrokerTest, APageShownAgainIsARepeatAndAForgottenRequestMaySendAgain)
{
    RecordingBrowser browser;
    SearchBroker broker(&browser, sites());
    EXPECT_TRUE(broker.search({0, "cat"}));
    EXPECT_FALSE(broker.search({0, "cat"}));
    EXPECT_TRUE(broker.search({0, "dog"}));
    broker.remember({0, "cat"}); // went back to the page of cat
    EXPECT_FALSE(broker.search({0, "cat"}));
    broker.forgetLastRequest(); // its page failed to load
    EXPECT_TRUE(broker.search({0, "cat"}));
    EXPECT_FALSE(broker.search({-1, "cat"}));
    EXPECT_EQ(3u, browser.urls.size());
}
