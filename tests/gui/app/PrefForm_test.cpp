/*
 * Tests the settings dialog by itself, with the main window left unshown. A test opens the windows
 * on a settings text, shows the dialog, changes its boxes by clicks or from code, and closes it by
 * OK or one of the ways to cancel. It then compares three places that must agree: the boxes, the
 * preferences in memory and the text of the file. Opening and showing are separate steps, because
 * the boxes are filled at the time of showing, and the file must outlive the windows built on it.
 */
#include "app/PrefForm.h"

#include "app/MainForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

namespace {

class PrefFormTest : public testing::Test {
protected:
    void open(const std::string& settings)
    {
        settings_.reset(new SettingsFile(settings));
        // Builds the windows but does not show the dialog, so a test can look at its hidden state
        // or change the preferences first.
        windows_.reset(new ProgramWindows(*settings_, {.showMain = false}));
        form_ = &windows_->pref();
    }

    void show()
    {
        showActive(*form_);
    }

    void TearDown() override
    {
        // The windows hold on to the settings file, so they are destroyed before it.
        windows_.reset();
        settings_.reset();
    }

    // The four boxes' states, top to bottom.
    std::vector<bool> checked() const
    {
        // The expected lists in the tests follow this order: read clipboard, search on focus,
        // search on drag enter, call script. The boxes for double click and for keeping the
        // history are not included and are checked by their own tests.
        return {form_->ReadClipboardCheck->get_active(), form_->SearchOnFocusCheck->get_active(),
            form_->SearchOnDragEnterCheck->get_active(), form_->CallScriptCheck->get_active()};
    }

    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TPrefFormUI* form_ = nullptr;
};

TEST_F(PrefFormTest, StartsHiddenWithTheDesignedCaptions)
{
    open("");
    EXPECT_FALSE(form_->get_visible());
    EXPECT_EQ(form_->get_title(), "設定 - Wordlark");
    EXPECT_FALSE(form_->get_resizable());
    EXPECT_EQ(form_->GroupBox1->get_label(), "設定");
    EXPECT_EQ(form_->OKButton->get_label(), "OK");
    EXPECT_EQ(form_->CancelButton->get_label(), "Cancel");
    EXPECT_EQ(form_->ReadClipboardCheck->get_label(), "クリップボードをよむ");
    EXPECT_EQ(form_->SearchOnFocusCheck->get_label(), "フォーカスと同時に検索");
    EXPECT_EQ(form_->SearchOnDragEnterCheck->get_label(), "ドラッグ突入と同時に検索");
    EXPECT_EQ(form_->CallScriptCheck->get_label(), "スクリプトによる後処理");
}

TEST_F(PrefFormTest, EachShowFillsTheBoxesFromTheSettings)
{
    open("[Behavior]\nReadClipboard=1\nSearchOnFocus=0\nSearchOnDragEnter=1\nCallScript=0\n");
    show();
    EXPECT_EQ(checked(), (std::vector<bool>{true, false, true, false}));
    form_->CancelButton->clicked();

    // Changed behind the closed dialog, so the second show can have the new values only by reading
    // the preferences again. Read clipboard is left on, hence the first true in the expected list.
    windows_->store().setSearchOnFocus(true);
    windows_->store().setSearchOnDragEnter(false);
    windows_->store().setCallScript(true);
    show();
    EXPECT_EQ(checked(), (std::vector<bool>{true, true, false, true}));
}

TEST_F(PrefFormTest, TheReadClipboardBoxGovernsTheSearchOnFocusBox)
{
    open("[Behavior]\nReadClipboard=1\nSearchOnFocus=1\n");
    show();
    ASSERT_TRUE(form_->SearchOnFocusCheck->get_sensitive());
    // Clicked and not set from code, so that it takes the path of a user's change. Turning this
    // box off both disables and unchecks the other; turning it on again only enables it, so the
    // earlier tick is lost.
    clickWidget(*form_->ReadClipboardCheck);
    EXPECT_FALSE(form_->ReadClipboardCheck->get_active());
    EXPECT_FALSE(form_->SearchOnFocusCheck->get_sensitive());
    EXPECT_FALSE(form_->SearchOnFocusCheck->get_active());

    clickWidget(*form_->ReadClipboardCheck);
    EXPECT_TRUE(form_->ReadClipboardCheck->get_active());
    EXPECT_TRUE(form_->SearchOnFocusCheck->get_sensitive());
    EXPECT_FALSE(form_->SearchOnFocusCheck->get_active()) << "enabled again, but left unchecked";
}

TEST_F(PrefFormTest, AtTheFirstShowSearchOnFocusIsShownAsStoredEvenWithoutReadClipboard)
{
    open("[Behavior]\nReadClipboard=0\nSearchOnFocus=1\n");
    show();
    EXPECT_FALSE(form_->ReadClipboardCheck->get_active());
    EXPECT_TRUE(form_->SearchOnFocusCheck->get_active());
    // The rule between the two boxes runs when the first one changes. It starts off and is filled
    // with off, so nothing changes and the second box stays enabled and ticked.
    EXPECT_TRUE(form_->SearchOnFocusCheck->get_sensitive());
    form_->OKButton->clicked();
    EXPECT_FALSE(windows_->store().readClipboard());
    // OK stores the boxes as they stand and does not apply the rule itself, so this pair of values
    // survives a round through the dialog.
    EXPECT_TRUE(windows_->store().searchOnFocus());
    EXPECT_NE(settings_->text().find("SearchOnFocus=1"), std::string::npos) << settings_->text();
}

TEST_F(PrefFormTest, ABoxTheShowLeavesAloneKeepsTheStateOfTheLastClose)
{
    open("[Behavior]\nReadClipboard=0\nSearchOnFocus=1\n");
    show();
    clickWidget(*form_->ReadClipboardCheck); // on: the rule enables
    clickWidget(*form_->ReadClipboardCheck); // off: the rule disables and unchecks
    ASSERT_FALSE(form_->SearchOnFocusCheck->get_sensitive());
    form_->CancelButton->clicked();

    show(); // the read-clipboard box is off and stays off: no rule runs
    EXPECT_FALSE(form_->SearchOnFocusCheck->get_sensitive());
    // The last clicks left the box unchecked, but Cancel stored nothing, so the value filled in is
    // still the 1 from the file. Only the disabled state carries over from the earlier show.
    EXPECT_TRUE(form_->SearchOnFocusCheck->get_active()) << "the stored value even on a disabled box";
}

TEST_F(PrefFormTest, OkStoresAllFourInOrderEvenUnchangedAndCloses)
{
    // The file has no behaviour keys at all, so the four values of 1 found after OK are the
    // defaults, written out although no box was touched.
    open("[Sites]\nNumSites=0\n");
    show();
    form_->OKButton->clicked();
    EXPECT_FALSE(form_->get_visible());
    const std::string text = settings_->text();
    const std::size_t read = text.find("ReadClipboard=1");
    const std::size_t focus = text.find("SearchOnFocus=1");
    const std::size_t drag = text.find("SearchOnDragEnter=1");
    const std::size_t script = text.find("CallScript=1");
    ASSERT_NE(read, std::string::npos) << text;
    ASSERT_NE(focus, std::string::npos) << text;
    ASSERT_NE(drag, std::string::npos) << text;
    ASSERT_NE(script, std::string::npos) << text;
    // The positions in the text give the order of the keys; each was found above, so none of them
    // is npos here.
    EXPECT_LT(read, focus);
    EXPECT_LT(focus, drag);
    EXPECT_LT(drag, script);
}

TEST_F(PrefFormTest, OkStoresWhatTheUserChose)
{
    open("[Behavior]\nReadClipboard=1\nSearchOnFocus=1\nSearchOnDragEnter=1\nCallScript=1\n");
    show();
    clickWidget(*form_->ReadClipboardCheck);
    clickWidget(*form_->CallScriptCheck);
    clickWidget(*form_->OKButton);
    EXPECT_FALSE(form_->get_visible());
    const Preferences& preferences = windows_->store();
    // Two boxes were clicked but three values are off: unchecking read clipboard also unchecked
    // search on focus.
    EXPECT_EQ((std::vector<bool>{preferences.readClipboard(), preferences.searchOnFocus(),
                  preferences.searchOnDragEnter(), preferences.callScript()}),
        (std::vector<bool>{false, false, true, false}));
    EXPECT_NE(settings_->text().find("CallScript=0"), std::string::npos) << settings_->text();
}

TEST_F(PrefFormTest, TheDoubleClickSwitchSitsBelowTheOtherFourAndStoresItsKey)
{
    open("[Behavior]\nLookUpOnDoubleClick=1\n");
    show();
    EXPECT_EQ(form_->LookUpOnDoubleClickCheck->get_label(), "ダブルクリックで検索");
    EXPECT_TRUE(form_->LookUpOnDoubleClickCheck->get_active());
    int x = 0, y = 0, callScriptY = 0;
    // Positions are converted to the group box's coordinates so that the two heights can be
    // compared; the horizontal value is not used.
    form_->LookUpOnDoubleClickCheck->translate_coordinates(*form_->GroupBox1, 0, 0, x, y);
    form_->CallScriptCheck->translate_coordinates(*form_->GroupBox1, 0, 0, x, callScriptY);
    EXPECT_GT(y, callScriptY) << "below the other four";
    clickWidget(*form_->LookUpOnDoubleClickCheck);
    clickWidget(*form_->OKButton);
    EXPECT_FALSE(windows_->store().lookUpOnDoubleClick());
    // The key already in the file is changed in its place and stays first. The missing ones follow
    // it in the order they are stored, with their default of 1, so the whole text can be compared.
    EXPECT_EQ(settings_->text(),
        "[Behavior]\nLookUpOnDoubleClick=0\nReadClipboard=1\nSearchOnFocus=1\nSearchOnDragEnter=1\nCallScript=1\n"
        "KeepHistory=1\n");
}

TEST_F(PrefFormTest, TheHistorySwitchSitsLastAboveTheButtonsAndStoresItsKey)
{
    open("[Behavior]\nKeepHistory=0\n");
    show();
    EXPECT_EQ(form_->KeepHistoryCheck->get_label(), "履歴を保存する");
    EXPECT_FALSE(form_->KeepHistoryCheck->get_active());
    int x = 0, y = 0, above = 0, below = 0;
    form_->KeepHistoryCheck->translate_coordinates(*form_->GroupBox1, 0, 0, x, y);
    form_->LookUpOnDoubleClickCheck->translate_coordinates(*form_->GroupBox1, 0, 0, x, above);
    form_->OKButton->translate_coordinates(*form_->GroupBox1, 0, 0, x, below);
    EXPECT_GT(y, above);
    // The box's lower edge is its top plus its height, and the OK button has to begin below that.
    EXPECT_GT(below, y + form_->KeepHistoryCheck->get_allocated_height()) << "the buttons overlap it";
    clickWidget(*form_->KeepHistoryCheck);
    clickWidget(*form_->OKButton);
    EXPECT_TRUE(windows_->store().keepHistory());
    EXPECT_NE(settings_->text().find("KeepHistory=1"), std::string::npos) << settings_->text();
}

TEST_F(PrefFormTest, CancelEscAndTheTitleBarStoreNothing)
{
    const std::string stored = "[Behavior]\nReadClipboard=1\nSearchOnFocus=0\nSearchOnDragEnter=1\nCallScript=0\n";
    open(stored);
    // Esc first: keys need the keyboard focus, which a window shown again does not always get at once.
    for (const char* way : {"Escape", "Cancel", "title bar"}) {
        SCOPED_TRACE(way);
        show();
        form_->SearchOnDragEnterCheck->set_active(false);
        form_->CallScriptCheck->set_active(true);
        if (way == std::string("Cancel"))
            form_->CancelButton->clicked();
        else if (way == std::string("Escape"))
            pressKeys("Escape");
        else
            form_->close();
        EXPECT_TRUE(runUntil([&] { return !form_->get_visible(); }));
        EXPECT_EQ(settings_->text(), stored);
        show();
        EXPECT_EQ(checked(), (std::vector<bool>{true, false, true, false}));
        // Hides the dialog shown for the check, so the next round starts from a closed one.
        form_->hide();
    }
}

TEST_F(PrefFormTest, AFailedWriteShowsTheErrorAndKeepsTheDialogOpen)
{
    open("");
    // Done after opening, so only the write made by OK can fail.
    settings_->makeUnwritable();
    show();
    // Has to be in place before OK is clicked, since the error box comes up as a result of that
    // click.
    MessageBoxAnswerer answerer;
    form_->OKButton->clicked();
    ASSERT_TRUE(runUntil([&] { return !answerer.boxes().empty(); }));
    EXPECT_NE(answerer.boxes().front().text.find("書き込めません"), std::string::npos) << answerer.boxes().front().text;
    EXPECT_EQ(answerer.boxes().front().owner, form_->gobj()) << "the box stands over the dialog";
    // With the dialog still open, the choices that could not be stored are not lost with it.
    EXPECT_TRUE(form_->get_visible());
}

} // namespace
