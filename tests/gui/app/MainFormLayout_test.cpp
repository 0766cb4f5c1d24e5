/*
 * Checks sizes and positions in the main window: the heights of its bars, the tab strip when its
 * tabs overflow, and the width of the history list. start() builds the window from a list of site
 * names, and the tests then act and poll, because GTK lays widgets out later, from the main loop.
 * tabInSight() and noTabCut() measure tabs relative to the visible part of the strip, so their
 * answers change as it scrolls.
 */
#include "app/MainForm.h"

#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/adjustment.h>

namespace {

// The number in a name equals the tab's index: 20 sites end with number 19. A count of zero gives
// an empty list.
std::vector<std::string> manySites(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("サイト" + std::to_string(i));
    return names;
}

// Whether the whole tab stands in the visible part of the strip.
bool tabInSight(TabControl& pages, int index)
{
    int left = 0;
    int top = 0;
    // Fails when the two widgets cannot be related yet, for example before they are realized; that
    // counts as out of sight, and a polling caller tries again.
    if (!pages.tabButton(index).translate_coordinates(pages.stripView(), 0, 0, left, top))
        return false;
    // A tab scrolled off to the left has a negative left edge. In a view 400 wide, a tab 60 wide
    // is in sight at 340, as it ends exactly at 400, but not at 341 or at -1.
    return left >= 0 && left + pages.tabButton(index).get_allocated_width() <= pages.stripView().get_allocated_width();
}

// Whether every tab is either wholly in the visible part of the strip or wholly out of it.
bool noTabCut(TabControl& pages)
{
    const int width = pages.stripView().get_allocated_width();
    for (int i = 0; i < pages.count(); ++i) {
        int left = 0;
        int top = 0;
        if (!pages.tabButton(i).translate_coordinates(pages.stripView(), 0, 0, left, top))
            return false;
        const int right = left + pages.tabButton(i).get_allocated_width();
        // Cut means crossing an edge; touching one is allowed. In a view 400 wide, a tab from -10
        // to 50 or from 390 to 450 is cut, while -60 to 0 and 400 to 460 are wholly out.
        if ((left < 0 && right > 0) || (left < width && right > width))
            return false;
    }
    return true;
}

// The history list's drop-down window, while it is open.
GtkWidget* openListWindow()
{
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        // Tooltips are popup windows too, and a closed menu keeps its window unmapped, so type,
        // mapping and child are all needed.
        if (gtk_window_get_window_type(GTK_WINDOW(window)) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(window)
            && GTK_IS_MENU(gtk_bin_get_child(GTK_BIN(window))))
            found = window;
    }
    // Frees the list alone. The window returned still belongs to GTK, and the result is null when
    // no list is open.
    g_list_free(toplevels);
    return found;
}

// The main window at its default size on a catalogue of sites that are never loaded.
class MainFormLayoutTest : public testing::Test {
protected:
    void start(const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, std::string>> sites;
        for (const std::string& name : names)
            sites.push_back({name, "http://127.0.0.1:9/?q=*"});
        windows_.reset(new ProgramWindows("[Behavior]\nReadClipboard=0\nCallScript=0\n" + sitesSection(sites)));
        form_ = &windows_->form();
        // The result is not asserted: should the wait run out, the test goes on and its own checks
        // decide.
        runUntil([&] { return form_->Events->applicationActive(); });
    }

    void TearDown() override { windows_.reset(); }

    boost::scoped_ptr<ProgramWindows> windows_;
    // Points into what windows_ holds, so it must not be used after TearDown().
    TMainFormUI* form_ = nullptr;
};

TEST_F(MainFormLayoutTest, TheBarsHaveTheirDesignedHeightsAtTheDefaultSize)
{
    start({"one", "two", "three"});
    int width = 0;
    int height = 0;
    form_->get_size(width, height);
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 320);
    // A widget that has not been laid out reports a size of 1, so a larger height shows that the
    // ones below are real.
    ASSERT_TRUE(runUntil([&] { return form_->RecordStatusBar->get_allocated_height() > 1; }));
    EXPECT_EQ(form_->WordEdit->get_allocated_height(), 19);
    EXPECT_EQ(form_->PrefButton->get_allocated_height(), 17);
    for (const auto& [button, icon] : {std::pair{form_->BackButton, "go-previous-symbolic"}, {form_->ForwardButton, "go-next-symbolic"}}) {
        SCOPED_TRACE(icon);
        EXPECT_EQ(button->get_allocated_height(), form_->WordEdit->get_allocated_height());
        const auto* image = dynamic_cast<const Gtk::Image*>(button->get_child());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->property_icon_name().get_value(), icon);
    }
    EXPECT_EQ(form_->RecordStatusBar->get_allocated_height(), 19);
    // The strip begins where the top row ends, so its y position measures everything above it.
    EXPECT_EQ(form_->Pages->get_allocation().get_y(), 40) << "the top row is taller than designed";
    EXPECT_LE(form_->Pages->stripView().get_allocated_height(), 24) << "flat tabs, not the theme's tall buttons";
    EXPECT_FALSE(form_->Pages->tabList().get_visible()) << "three tabs fit: no list of them";
}

TEST_F(MainFormLayoutTest, TheSelectedTabStaysInSightOfAStripThatOverflows)
{
    start(manySites(20));
    TabControl& pages = *form_->Pages;
    ASSERT_TRUE(runUntil([&] { return pages.tabList().get_visible(); })) << "twenty tabs do not fit in 480 pixels";
    EXPECT_TRUE(tabInSight(pages, 0));
    EXPECT_FALSE(tabInSight(pages, 19));

    // Ctrl+A in a focused entry would normally select its text; here the shortcuts have to reach
    // the tabs all the same.
    form_->WordEdit->get_entry()->grab_focus();
    // The selection goes from 0 to 8, on to 16 and back to 3, so the strip has to follow in both
    // directions. A digit selects the tab one below it: 9 gives index 8.
    for (const auto& [keys, index] : {std::pair{"ctrl+9", 8}, {"ctrl+a", 16}, {"ctrl+4", 3}}) {
        pressKeys(keys);
        ASSERT_TRUE(runUntil([&] { return pages.selectedIndex() == index; })) << keys;
        EXPECT_TRUE(runUntil([&] { return tabInSight(pages, index); })) << keys;
        EXPECT_TRUE(runUntil([&] { return noTabCut(pages); })) << keys << ": a caption cut at the strip's edge";
    }
    pages.setSelectedIndex(19); // from code, as a dropped word or the command line may select
    EXPECT_TRUE(runUntil([&] { return tabInSight(pages, 19); }));
    // Growing from 480 to 600 pixels changes how many tabs fit, and the strip must keep the
    // selected one whole.
    form_->resize(600, 320);
    runUntil([&] { return form_->get_allocated_width() == 600; });
    EXPECT_TRUE(runUntil([&] { return tabInSight(pages, 19); })) << "after the window grew";

    // The ordinary wheel moves the strip; the selection stays.
    auto strip = pages.stripView().get_hadjustment();
    const double before = strip->get_value();
    clickWidget(pages.tabButton(19)); // the pointer over the strip; the selected tab searches nothing
    // Button 4 is the wheel turned up. The last tab is in sight, so the strip stands near its
    // right end and has room to move only this way.
    runCommand({"xdotool", "click", "4", "click", "4"});
    EXPECT_TRUE(runUntil([&] { return strip->get_value() < before; }));
    EXPECT_TRUE(runUntil([&] { return noTabCut(pages); })) << "after the wheel";
    EXPECT_EQ(pages.selectedIndex(), 19);

    // The list of all sites reaches any tab, as a click on it does.
    int changes = 0;
    // Connected only now, so the selections above are not counted. The click changes two marks, 19
    // off and 12 on, yet must signal once.
    pages.signalChange().connect([&] { ++changes; });
    clickWidget(pages.tabList());
    ASSERT_TRUE(runUntil([&] { return pages.tabList().list().get_mapped(); }));
    EXPECT_TRUE(pages.tabList().item(19).get_active()) << "the list marks the selected site";
    clickWidget(pages.tabList().item(12));
    EXPECT_TRUE(runUntil([&] { return pages.selectedIndex() == 12; }));
    EXPECT_EQ(changes, 1);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pages.tabList().item(i).get_active(), i == 12) << i;
    EXPECT_TRUE(runUntil([&] { return tabInSight(pages, 12); }));
}

TEST_F(MainFormLayoutTest, ALongWordKeepsTheHistoryListWithinTheWindow)
{
    start({"one"});
    // 127 wide letters would by themselves make the list broader than the window.
    form_->wordBox.addToHistory(std::string(127, 'w'));
    form_->wordBox.addToHistory("short");
    form_->WordEdit->popup();
    ASSERT_TRUE(runUntil([&] { return openListWindow() != nullptr; }));
    GtkWidget* list = openListWindow();
    runUntil([&] { return gtk_widget_get_allocated_width(list) > 1; });
    EXPECT_LE(gtk_widget_get_allocated_width(list), form_->get_allocated_width());
    // An open menu holds the pointer and keyboard grab, so it is closed before the window goes.
    form_->WordEdit->popdown();
}

} // namespace
