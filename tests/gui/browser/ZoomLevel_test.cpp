/*
 * Checks how a site's zoom is chosen, stepped, stored and applied to the web view. The first test
 * calls the step function alone. The others drive the form with keys, the wheel and look-ups, then
 * compare the view's level, where 1.0 means 100 percent, with the numbers in the settings text.
 * Levels changed by keys or the wheel are waited for in the main loop, while those that follow a
 * search or a new text scale are read at once.
 */
#include "browser/ZoomLevel.h"

#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include "platform/forms/ScaledLayout.h"

#include <gtkmm/settings.h>
#include <webkit2/webkit2.h>

namespace {
class ZoomLevelTest : public PageFixture {
protected:
    double level() const { return webkit_web_view_get_zoom_level(view()); }
    // The settings file as it was written at the start, with the site's zoom line it should now hold.
    std::string fileWithZoom(const std::string& before, const std::string& line) const
    {
        std::string text = before;
        const auto at = text.find("Site0.Zoom=");
        if (at == std::string::npos)
            return text + line + "\n";
        text.replace(at, text.find('\n', at) - at, line);
        return text;
    }
};

TEST(ZoomSteps, GoUpAndDownWithinFiftyToThreeHundred)
{
    // A level between two steps goes to the next step in the direction asked for: 105 gives 110
    // upwards and 100 downwards, and 67 gives 50. At 50 and 300 the level stays where it is.
    const struct {
        int from;
        int direction;
        int to;
    } cases[] = {{100, +1, 110}, {100, -1, 90}, {50, -1, 50}, {300, +1, 300}, {105, +1, 110}, {105, -1, 100},
        {67, -1, 50}, {250, +1, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(c.to, ZoomLevel::nextStep(c.from, c.direction)) << c.from << " " << c.direction;
}

TEST_F(ZoomLevelTest, KeysAndTheWheelChangeTheLevelAndWriteOnlyTheSitesZoomKey)
{
    start({{"dict", "/dict?q=*"}}, "Zoom=1000\n");
    const std::string before = settings_->text();
    EXPECT_DOUBLE_EQ(level(), 3.0) << "a stored level out of range is brought into it";
    lookUpAndWait("apple");

    // The step starts from the limited level of 300, not from the stored 1000, and so gives 250.
    pressKeys("ctrl+minus");
    ASSERT_TRUE(runUntil([&] { return level() == 2.5; })) << level();
    EXPECT_EQ(settings_->text(), fileWithZoom(before, "Site0.Zoom=250"));

    pressKeys("ctrl+0");
    ASSERT_TRUE(runUntil([&] { return level() == 1.0; })) << level();
    pressKeys("ctrl+plus");
    ASSERT_TRUE(runUntil([&] { return level() == 1.1; })) << level();
    EXPECT_EQ(settings_->text(), fileWithZoom(before, "Site0.Zoom=110"));

    clickAt(pagePoint(100, 100), 5, "ctrl"); // the wheel turned towards the user
    ASSERT_TRUE(runUntil([&] { return level() == 1.0; })) << level();
    EXPECT_EQ(settings_->text(), fileWithZoom(before, "Site0.Zoom=100"));

    lookUpAndWait("pear");
    EXPECT_DOUBLE_EQ(level(), 1.0) << "the level holds for the next page";
}

TEST_F(ZoomLevelTest, EachSiteKeepsItsOwnAndTheOthersTakeTheZoomOfEverySite)
{
    // Zoom=90 is for the sites without a line of their own. Site b has 150, so a and c begin at
    // 0.9 and b at 1.5.
    start({{"a", "/a?q=*"}, {"b", "/b?q=*"}, {"c", "/c?q=*"}}, "Zoom=90\n", "Site1.Zoom=150\n");
    lookUpAndWait("apple");
    EXPECT_DOUBLE_EQ(level(), 0.9);
    pressKeys("ctrl+plus");
    ASSERT_TRUE(runUntil([&] { return level() == 1.0; })) << level();

    form_->Pages->setSelectedIndex(1);
    form_->search();
    EXPECT_DOUBLE_EQ(level(), 1.5) << "the page shown takes its site's zoom at once";
    ASSERT_TRUE(waitForPage("/b?q=apple"));
    form_->Pages->setSelectedIndex(2);
    form_->search();
    EXPECT_DOUBLE_EQ(level(), 0.9);
    ASSERT_TRUE(waitForPage("/c?q=apple"));
    form_->Pages->setSelectedIndex(0);
    form_->search();
    EXPECT_DOUBLE_EQ(level(), 1.0);

    const std::string text = settings_->text();
    // The line break in front matters: without it a line such as "Site0.Zoom=90" would match as
    // well.
    EXPECT_NE(std::string::npos, text.find("\nZoom=90\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nSite0.Zoom=100\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\nSite1.Zoom=150\n")) << text;
    EXPECT_EQ(std::string::npos, text.find("Site2.Zoom")) << text;
}

TEST_F(ZoomLevelTest, ThePageGrowsWithTheDesktopsTextScale)
{
    // The GTK settings are shared by the whole test process, so the old value is kept and put back
    // below.
    const int dpi = Gtk::Settings::get_default()->property_gtk_xft_dpi();
    start({{"a", "/a?q=*"}}, "", "Site0.Zoom=120\n");
    lookUpAndWait("apple");
    EXPECT_DOUBLE_EQ(level(), 1.2 * ScaledLayout::textScaleFactor());
    // GTK counts this setting in 1024ths of a dot per inch. 1.5 * 96 gives 144 dpi, a text scale
    // of 1.5, and 1.2 * 1.5 makes the expected 1.8.
    Gtk::Settings::get_default()->property_gtk_xft_dpi() = int(1.5 * 96 * 1024);
    EXPECT_NEAR(level(), 1.8, 1e-9) << "a change applies at once";
    Gtk::Settings::get_default()->property_gtk_xft_dpi() = dpi;
    EXPECT_DOUBLE_EQ(level(), 1.2 * ScaledLayout::textScaleFactor());
}

TEST_F(ZoomLevelTest, EachZoomKeyStepsTheLevel)
{
    start({{"dict", "/dict?q=*"}});
    lookUpAndWait("apple");
    const struct {
        const char* keys;
        double level;
    } cases[] = {
        {"ctrl+equal", 1.1}, // the plus key without Shift
        {"ctrl+plus", 1.1},
        {"ctrl+KP_Add", 1.1},
        {"ctrl+minus", 0.9},
        {"ctrl+KP_Subtract", 0.9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        pressKeys(c.keys);
        EXPECT_TRUE(runUntil([&] { return level() == c.level; })) << level();
        // Back to 1.0, so that each case measures a single step from the same level.
        pressKeys("ctrl+0");
        ASSERT_TRUE(runUntil([&] { return level() == 1.0; })) << level();
    }
}

TEST_F(ZoomLevelTest, CtrlWithTheWheelZoomsUpInAndDownOutAndTheWheelAloneScrolls)
{
    // The page must be taller than the view; otherwise scrollY would stay 0 whatever the wheel
    // did.
    server_.serve("/dict", "<!doctype html><body><div style=\"height:5000px\">tall</div></body>");
    start({{"dict", "/dict?q=*"}});
    lookUpAndWait("apple");
    clickAt(pagePoint(100, 100), 4, "ctrl"); // the wheel turned away from the user
    ASSERT_TRUE(runUntil([&] { return level() == 1.1; })) << level();
    clickAt(pagePoint(100, 100), 5, "ctrl");
    ASSERT_TRUE(runUntil([&] { return level() == 1.0; })) << level();
    EXPECT_EQ(evaluateInPage(view(), "scrollY"), "0") << "Ctrl with the wheel does not scroll";

    clickAt(pagePoint(100, 100), 5);
    EXPECT_TRUE(runUntil([&] { return evaluateInPage(view(), "scrollY") != "0"; }));
    EXPECT_EQ(level(), 1.0);
}
}
