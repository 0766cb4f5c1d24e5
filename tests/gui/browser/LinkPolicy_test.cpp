#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include <webkit2/webkit2.h>

#include <algorithm>

namespace {
// Links in large blocks, so that a click cannot miss them.
const char* const linksPage = R"html(<!doctype html><html><body style="margin:0;font-size:30px">
<a id="blank" href="/target?via=blank" target="_blank" style="display:block;height:80px">blank</a>
<a id="plain" href="/target?via=plain" style="display:block;height:80px">plain</a>
<div id="opener" onclick="window.open('/target?via=open')" style="height:80px">open</div>
<div id="empty" onclick="window.open(); fetch('/after-empty')" style="height:80px">empty</div>
<div id="blankwin" onclick="window.open('about:blank'); fetch('/after-blankwin')" style="display:inline-block;width:120px;height:60px">about</div>
<div id="forged" onclick="window.open('wordlark:message?title=FORGED&detail=x&retry=https://example.org/'); fetch('/after-forged')" style="display:inline-block;width:120px;height:60px">forged</div>
<div id="local" onclick="window.open('file:///etc/hostname'); fetch('/after-local')" style="display:inline-block;width:120px;height:60px">local</div>
<div id="data" onclick="window.open('data:text/html,<title>data</title>'); fetch('/after-data')" style="display:inline-block;width:120px;height:60px">data</div>
</body></html>)html";

class LinkPolicyTest : public PageFixture {
protected:
    void SetUp() override
    {
        server_.serve("/links", linksPage);
        start({{"links", "/links?w=*"}});
        form_->desktopHandOff.setOpener([this](const std::string& uri) { desktop_.push_back(uri); });
        lookUpAndWait("start");
    }

    std::vector<std::string> desktop_;
};

TEST_F(LinkPolicyTest, ALinkForANewWindowAndWindowOpenFromAClickLoadInTheView)
{
    for (const char* id : {"blank", "opener"}) {
        SCOPED_TRACE(id);
        lookUpAndWait(std::string("again-") + id);
        clickAt(elementPoint(id));
        EXPECT_TRUE(waitForPage(std::string("/target?via=") + (id == std::string("blank") ? "blank" : "open")))
            << pageUri();
    }
    EXPECT_TRUE(desktop_.empty());

}

TEST_F(LinkPolicyTest, AWindowOpenedFromAClickForAnythingButAWebPageLoadsNothing)
{
    // An empty window for the page to write into would blank the view; the program's own pages may be shown by
    // the program only; local content is never a page's to open.
    for (const char* id : {"empty", "blankwin", "forged", "local", "data"}) {
        SCOPED_TRACE(id);
        lookUpAndWait(std::string("again-") + id);
        const std::string before = pageUri();
        clickAt(elementPoint(id));
        const std::string after = std::string("/after-") + id;
        // A load given to the view starts at once, before the page's next line runs.
        ASSERT_TRUE(runUntil([&] {
            return pageUri() != before || (!server_.requests().empty() && server_.requests().back() == after);
        }));
        EXPECT_FALSE(webkit_web_view_is_loading(view()));
        EXPECT_EQ(pageUri(), before);
    }
    EXPECT_TRUE(desktop_.empty());
}

TEST_F(LinkPolicyTest, CtrlClickAndMiddleClickGoToTheDesktopAndTheViewStays)
{
    const std::string start = pageUri();
    clickAt(elementPoint("plain"), 1, "ctrl");
    ASSERT_TRUE(runUntil([&] { return desktop_.size() == 1; }));
    clickAt(elementPoint("blank"), 2);
    ASSERT_TRUE(runUntil([&] { return desktop_.size() == 2; }));
    EXPECT_EQ(desktop_, (std::vector<std::string>{server_.url("/target?via=plain"), server_.url("/target?via=blank")}));
    runFor(300);
    EXPECT_EQ(start, pageUri());
    for (const std::string& request : server_.requests())
        EXPECT_EQ(request.find("/target"), std::string::npos) << request;
}

TEST_F(LinkPolicyTest, WindowOpenAndCtrlOrMiddleClicksWithoutAUserGestureAreIgnored)
{
    // The page's own fetch afterwards shows that the page went on and asked for nothing else.
    server_.serve("/popup", "<!doctype html><body><script>"
                            "window.addEventListener('load', () => { window.open('/target?via=script'); fetch('/after'); });"
                            "</script></body>");
    server_.clearRequests();
    webkit_web_view_load_uri(view(), server_.url("/popup").c_str());
    ASSERT_TRUE(runUntil([&] { return server_.requests().size() >= 2; }));
    runFor(300);
    EXPECT_EQ(server_.requests(), (std::vector<std::string>{"/popup", "/after"}));
    EXPECT_EQ(pageUri(), server_.url("/popup"));

    // Clicks that the page makes up itself, with the keys and the button that would send a link to the desktop.
    server_.serve("/clicks", "<!doctype html><body><a id=link href='/target?via=click'>link</a><script>"
                             "window.addEventListener('load', () => { const link = document.getElementById('link');"
                             "  link.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true}));"
                             "  link.dispatchEvent(new MouseEvent('auxclick', {bubbles: true, cancelable: true, button: 1}));"
                             "  link.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 1}));"
                             "  fetch('/after-clicks'); });"
                             "</script></body>");
    webkit_web_view_load_uri(view(), server_.url("/clicks").c_str());
    // The made-up click may take the view to the link, which can cancel the old page's fetch: either request
    // shows that the clicks have been decided on.
    ASSERT_TRUE(runUntil([&] {
        const auto requests = server_.requests();
        const auto asked = [&](const char* path) { return std::find(requests.begin(), requests.end(), path) != requests.end(); };
        return !webkit_web_view_is_loading(view()) && (asked("/after-clicks") || asked("/target?via=click"));
    }));
    EXPECT_TRUE(desktop_.empty()) << desktop_.front();
}
}
