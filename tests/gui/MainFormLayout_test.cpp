/*
 * Opens the real main window on a made-up settings file and compares the heights of its bars with
 * fixed pixel values. The fixture builds the settings, the main form and the preferences form in
 * that order, and takes them down again after each test.
 */
#include "app/MainForm.h"

#include "app/PrefForm.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

namespace {

// The main window at its default size on a catalogue of sites that are never loaded.
class MainFormLayoutTest : public testing::Test {
protected:
    void start(const std::vector<std::string>& names)
    {
        std::vector<std::pair<std::string, std::string>> sites;
        for (const std::string& name : names)
            sites.push_back({name, "http://127.0.0.1:9/?q=*"});
        settings_.reset(new SettingsFile("[Behavior]\nReadClipboard=0\nCallScript=0\n" + sitesSection(sites)));
        form_.reset(TMainFormUI::create());
        // The global is a plain copy of a pointer that form_ owns, so TearDown has to reset it by
        // hand.
        MainFormUI = form_.get();
        pref_.reset(TPrefFormUI::create());
        PrefFormUI = pref_.get();
        showActive(*form_);
        runUntil([&] { return form_->Events->applicationActive(); });
    }

    void TearDown() override
    {
        // The forms go before the settings file they were started on.
        Preferences::destroyInstance();
        pref_.reset();
        form_.reset();
        MainFormUI = nullptr;
        PrefFormUI = nullptr;
        settings_.reset();
    }

    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<TMainFormUI> form_;
    boost::scoped_ptr<TPrefFormUI> pref_;
};

TEST_F(MainFormLayoutTest, TheBarsHaveTheirDesignedHeightsAtTheDefaultSize)
{
    start({"one", "two", "three"});
    int width = 0;
    int height = 0;
    form_->get_size(width, height);
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 320);
    // GTK reports a height of 1 for a widget that has not been laid out, so the sizes mean nothing
    // before this wait ends.
    ASSERT_TRUE(runUntil([&] { return form_->RecordStatusBar->get_allocated_height() > 1; }));
    EXPECT_EQ(form_->WordEdit->get_allocated_height(), 19);
    EXPECT_EQ(form_->PrefButton->get_allocated_height(), 17);
    EXPECT_EQ(form_->RecordStatusBar->get_allocated_height(), 19);
    EXPECT_EQ(form_->Pages->get_allocation().get_y(), 40) << "the top row is taller than designed";
}

} // namespace
