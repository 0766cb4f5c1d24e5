/*
 * Drives the find bar with real key presses and clicks and checks the match count, the page's
 * selection and the focus. open() serves one page for every site, starts with the asked number of
 * sites and looks up a word, so that each test begins on a loaded page. The number of sites
 * decides what Ctrl+F does: with one it opens the bar, with twenty-two it selects the last tab.
 */
#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"
#include "support/AppFixture.h"

#include <webkit2/webkit2.h>

namespace {
// Three matches for apple whatever the case, two in the first paragraph and one in the second, and
// a single pear.
const char* const fruitPage = "<!doctype html><body><p>apple pie, apple juice</p><p>an Apple a day; a pear</p></body>";

class FindBarTest : public PageFixture {
protected:
    void open(int siteCount)
    {
        server_.serve("/dict", fruitPage);
        std::vector<std::pair<std::string, std::string>> sites;
        // The site's number goes into the query, so a request tells which tab it came from.
        for (int i = 0; i < siteCount; ++i)
            sites.push_back({"site" + std::to_string(i), "/dict?site=" + std::to_string(i) + "&q=*"});
        start(sites);
        lookUpAndWait("fruit");
    }
};

TEST_F(FindBarTest, CountsTheMatchesGoesThroughThemAndClosesBackToThePage)
{
    open(1);
    EXPECT_FALSE(form_->findBar.isOpen());
    pressKeys("ctrl+f");
    ASSERT_TRUE(runUntil([&] { return form_->findBar.isOpen() && form_->findBar.entry().has_focus(); }));

    server_.clearRequests();
    runCommand({"xdotool", "type", "apple"});
    // Which match is shown, as the page's selection says: its paragraph and where in it the match starts.
    const auto selected = [&] {
        return evaluateInPage(view(), "(() => { const r = getSelection().getRangeAt(0);"
            " return [...document.querySelectorAll('p')].indexOf(r.startContainer.parentNode) + ':' + r.startOffset; })()");
    };
    // The offsets count characters within the paragraph: "apple pie, " is 11 long, so the second
    // match is 0:11, and "an " puts the third at 1:3.
    const struct {
        const char* press; // a key, or the arrow button to click
        const char* count;
        const char* selection;
    } steps[] = {
        {"", "1 / 3 件", "0:0"},
        {"Return", "2 / 3 件", "0:11"},
        {"next", "3 / 3 件", "1:3"},
        {"Return", "1 / 3 件", "0:0"}, // round again
        {"shift+Return", "3 / 3 件", "1:3"},
        {"previous", "2 / 3 件", "0:11"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.press);
        if (step.press == std::string("next"))
            clickWidget(form_->findBar.nextButton());
        else if (step.press == std::string("previous"))
            clickWidget(form_->findBar.previousButton());
        else if (*step.press)
            pressKeys(step.press);
        // The count can change some time after the key, so it is waited for, and the selection is
        // read only then.
        EXPECT_TRUE(runUntil([&] { return form_->findBar.countText() == step.count; })) << form_->findBar.countText();
        EXPECT_EQ(selected(), step.selection);
    }
    EXPECT_TRUE(form_->findBar.entry().has_focus()) << "the buttons leave the focus in the entry";
    // Added to the text already there, this makes apples, which the page does not contain.
    runCommand({"xdotool", "type", "s"});
    ASSERT_TRUE(runUntil([&] { return form_->findBar.countText() == "見つかりません"; })) << form_->findBar.countText();
    EXPECT_TRUE(server_.requests().empty()) << "the find bar's keys look nothing up";
    EXPECT_EQ(word(), "fruit");

    pressKeys("Escape");
    ASSERT_TRUE(runUntil([&] { return !form_->findBar.isOpen(); }));
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view())));
    EXPECT_EQ(form_->findBar.countText(), "");

    pressKeys("ctrl+f"); // opens again with the last text, ready to be typed over
    ASSERT_TRUE(runUntil([&] { return form_->findBar.isOpen(); }));
    // Were the old text not replaced, the entry would hold applespear and find nothing.
    runCommand({"xdotool", "type", "pear"});
    ASSERT_TRUE(runUntil([&] { return form_->findBar.countText() == "1 / 1 件"; })) << form_->findBar.countText();
}

TEST_F(FindBarTest, WithTwentyTwoSitesCtrlFSelectsTheLastTab)
{
    open(22);
    server_.clearRequests();
    pressKeys("ctrl+f");
    ASSERT_TRUE(runUntil([&] { return !server_.requests().empty(); }));
    EXPECT_EQ(form_->Pages->selectedIndex(), 21);
    EXPECT_EQ(server_.requests().front(), "/dict?site=21&q=fruit");
    EXPECT_FALSE(form_->findBar.isOpen());
}
}
