#include "support/Loop.h"
#include "support/PageFixture.h"

#include <webkit2/webkit2.h>

namespace {
const char* const fruitPage = "<!doctype html><body><p>apple pie, apple juice</p><p>an Apple a day; a pear</p></body>";

class FindBarTest : public PageFixture {
protected:
    void open(int siteCount)
    {
        server_.serve("/dict", fruitPage);
        std::vector<std::pair<std::string, std::string>> sites;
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
    ASSERT_TRUE(runUntil([&] { return form_->findBar.countText() == "3 件"; })) << form_->findBar.countText();
    pressKeys("Return");
    pressKeys("shift+Return");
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
    runCommand({"xdotool", "type", "pear"});
    ASSERT_TRUE(runUntil([&] { return form_->findBar.countText() == "1 件"; })) << form_->findBar.countText();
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
