/*
 * Starts the program's windows at two text scales and compares the measured heights of texts with
 * the room their widgets give them. start() builds the main and settings windows afresh under a
 * given factor, and wordBox(), label() and boxesApart() measure what is on show. Measurements have
 * to be taken before the next start(), which destroys the windows. The scale is a setting of the
 * whole process, so TearDown restores the value found at construction.
 */
#include "app/MainForm.h"

#include "app/PrefForm.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>

namespace {

struct TextBox {
    int textHeight; // of the text as laid out
    int roomHeight; // of the area the widget gives it
    int bottom; // of the widget, in its window
};

// The windows started under a desktop text-scaling factor (GTK's gtk-xft-dpi, in 1024ths of a dpi).
class TextScaleTest : public testing::Test {
protected:
    TextScaleTest() : originalDpi_(Gtk::Settings::get_default()->property_gtk_xft_dpi().get_value()) {}

    void start(double factor)
    {
        // The old windows go before the setting changes, so they are not laid out once more. form_
        // and pref_ point into them and are stale until set again below.
        windows_.reset();
        // A factor of 1.0 gives 98304 and 1.5 gives 147456.
        Gtk::Settings::get_default()->property_gtk_xft_dpi() = int(factor * 96 * 1024);
        windows_.reset(new ProgramWindows("[Behavior]\nReadClipboard=0\nCallScript=0\n"
            + sitesSection({{"Alpha", "http://127.0.0.1:9/?q=*"}, {"Beta", "http://127.0.0.1:9/?q=*"}})));
        form_ = &windows_->form();
        pref_ = &windows_->pref();
        pref_->set_transient_for(*form_);
        pref_->show();
        // GTK reports a height of 1 for a widget that has not been given its size yet, so a larger
        // one shows that layout has begun.
        runUntil([&] { return pref_->get_mapped() && form_->WordEdit->get_allocated_height() > 1; });
        runFor(100); // the last size allocations
    }

    void TearDown() override
    {
        windows_.reset();
        Gtk::Settings::get_default()->property_gtk_xft_dpi() = originalDpi_;
    }

    TextBox wordBox() const
    {
        // The layout's pixel size is what the text needs, the text area what the entry offers; the
        // text is cut when the first exceeds the second.
        Gtk::Entry& entry = *form_->WordEdit->get_entry();
        int width = 0;
        int height = 0;
        entry.get_layout()->get_pixel_size(width, height);
        const Gdk::Rectangle area = entry.get_text_area();
        const Gtk::Allocation box = form_->WordEdit->get_allocation();
        return {height, area.get_height(), box.get_y() + box.get_height()};
    }

    // From the top of the first check box to the top of the last.
    int boxesApart() const
    {
        return pref_->CallScriptCheck->get_allocation().get_y() - pref_->ReadClipboardCheck->get_allocation().get_y();
    }

    // The label showing caption inside widget.
    static Gtk::Label* labelOf(Gtk::Widget& widget, const std::string& caption)
    {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget))
            return label->get_text() == caption ? label : nullptr;
        Gtk::Label* found = nullptr;
        // forall also visits a container's internal children, which get_children may leave out.
        // The first match is kept and later children are no longer searched.
        if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
            container->forall([&](Gtk::Widget& child) { found = found ? found : labelOf(child, caption); });
        return found;
    }

    static TextBox label(Gtk::Widget& widget, const std::string& caption)
    {
        Gtk::Label* text = labelOf(widget, caption);
        if (!text) {
            // ASSERT macros work only in functions that return void, so the failure is recorded
            // here and zeros are returned.
            ADD_FAILURE() << "no label " << caption;
            return {0, 0, 0};
        }
        int width = 0;
        int height = 0;
        text->get_layout()->get_pixel_size(width, height);
        // The bottom is not measured for labels and stays 0; only wordBox() fills it in.
        return {height, text->get_allocated_height(), 0};
    }

    int originalDpi_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TMainFormUI* form_ = nullptr;
    TPrefFormUI* pref_ = nullptr;
};

TEST_F(TextScaleTest, AtOneAndAHalfTheTextIsOneAndAHalfTimesAsTallAndNothingIsCut)
{
    start(1.0);
    const TextBox wordAtOne = wordBox();
    const TextBox boxAtOne = label(*pref_, "クリップボードをよむ");
    const TextBox tabAtOne = label(*form_->Pages, "Beta");
    EXPECT_EQ(form_->WordEdit->get_allocated_height(), 19) << "the designed height at the default scale";
    const int wordBoxWidthAtOne = form_->WordEdit->get_allocated_width();
    const int boxesApartAtOne = boxesApart();

    start(1.5);
    const TextBox word = wordBox();
    const TextBox box = label(*pref_, "クリップボードをよむ");
    const TextBox tab = label(*form_->Pages, "Beta");
    // Font heights are rounded to whole pixels, so the ratio may lie between 1.35 and 1.65.
    EXPECT_NEAR(double(word.textHeight) / wordAtOne.textHeight, 1.5, 0.15) << word.textHeight << " against " << wordAtOne.textHeight;
    EXPECT_LE(word.textHeight, word.roomHeight) << "the word box cuts its text";
    EXPECT_LE(word.bottom, form_->Pages->get_allocation().get_y()) << "the word box reaches into the tabs";
    EXPECT_NEAR(double(box.textHeight) / boxAtOne.textHeight, 1.5, 0.15) << "the dialog's text";
    EXPECT_LE(box.textHeight, box.roomHeight) << "a check box cuts its caption";
    EXPECT_NEAR(double(tab.textHeight) / tabAtOne.textHeight, 1.5, 0.15) << "the tabs";
    EXPECT_LE(tab.textHeight, tab.roomHeight) << "a tab cuts its caption";
    // The fixed controls grow with their text, so that a larger scale cannot make them overlap.
    EXPECT_NEAR(form_->WordEdit->get_allocated_width(), 1.5 * wordBoxWidthAtOne, 1);
    // One pixel is allowed for rounding: boxes 25 pixels apart would be expected at 37.5, so 37
    // and 38 both pass.
    EXPECT_NEAR(boxesApart(), 1.5 * boxesApartAtOne, 1);

    Gtk::Settings::get_default()->property_gtk_xft_dpi() = 96 * 1024; // changed while the program runs
    // The new layout arrives through the main loop, so the test waits until both measurements are
    // back at their first values, which shows that shrinking works as well as growing.
    EXPECT_TRUE(runUntil([&] { return form_->WordEdit->get_allocated_height() == 19 && boxesApart() == boxesApartAtOne; }))
        << form_->WordEdit->get_allocated_height();
}

}
