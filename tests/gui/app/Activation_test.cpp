#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "settings/Preferences.h"

#include "support/AppFixture.h"
#include "support/ClipboardOwner.h"
#include "support/Loop.h"
#include "support/OtherProgram.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <webkit2/webkit2.h>

#include <boost/scoped_ptr.hpp>

#include <string>
#include <vector>

namespace {

// Whether one of this program's menus or lists holds the keyboard.
bool keyboardGrabbed()
{
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    return keyboard && gdk_display_device_is_grabbed(display, keyboard);
}

// Work of the loop's own at the priority of events, a number of turns of 10 ms each, that keeps idle calls from
// running meanwhile: a loop as busy as a loaded machine's.
class BusyLoop {
public:
    explicit BusyLoop(int turns) : turnsLeft_(turns)
    {
        source_ = g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer self) {
            g_usleep(10000);
            auto* busy = static_cast<BusyLoop*>(self);
            if (--busy->turnsLeft_ > 0)
                return gboolean(G_SOURCE_CONTINUE);
            busy->source_ = 0;
            return gboolean(G_SOURCE_REMOVE);
        }, this, nullptr);
    }
    ~BusyLoop()
    {
        if (source_)
            g_source_remove(source_);
    }
    BusyLoop(const BusyLoop&) = delete;
    BusyLoop& operator=(const BusyLoop&) = delete;
    bool done() const { return source_ == 0; }

private:
    int turnsLeft_;
    guint source_ = 0;
};

// Long enough for a navigation that was started to reach the test server; used only to see that none comes.
constexpr int settleMs = 500;

class Activation : public testing::Test {
protected:
    void SetUp() override
    {
        other_.reset(new OtherProgram);
        { ClipboardOwner clearing(""); } // whatever an earlier test left, the clipboard now has no owner
        // The clipboard has no owner yet, so the first activation only moves the focus.
        windows_.reset(new ProgramWindows("[Behavior]\nReadClipboard=1\nSearchOnFocus=1\nSearchOnDragEnter=0\nCallScript=0\n"
                                          "WindowWidth=600\nWindowHeight=500\n"
                + sitesSection({{"Test", server_.url("/search?q=*")}}),
            {.at = ScreenPoint{20, 20}})); // clear of the other program's window
        mainForm_ = &windows_->form();
        prefForm_ = &windows_->pref();
        ASSERT_TRUE(runUntil([this] { return entry().has_focus(); }));
    }

    void TearDown() override
    {
        windows_.reset();
        other_.reset();
    }

    Gtk::Entry& entry() { return *mainForm_->WordEdit->get_entry(); }
    std::string word() { return entry().get_text(); }

    // The user switches to another program and back to this one.
    void switchAwayAndBack()
    {
        other_->activate();
        ASSERT_TRUE(runUntil([this] { return !mainForm_->is_active(); }));
        activateWindow(*mainForm_);
        runFor(settleMs);
    }

    std::vector<std::string> searches() const { return server_.requests(); }

    TestServer server_;
    boost::scoped_ptr<OtherProgram> other_;
    boost::scoped_ptr<ProgramWindows> windows_;
    TMainFormUI* mainForm_ = nullptr;
    TPrefFormUI* prefForm_ = nullptr;
};

using Searches = std::vector<std::string>;

TEST_F(Activation, SwitchingToTheProgramTakesTheClipboardWordAndSearchesItOnce)
{
    ClipboardOwner owner("apple");
    switchAwayAndBack();
    EXPECT_EQ("apple", word());
    EXPECT_TRUE(entry().has_focus());
    ASSERT_TRUE(runUntil([this] { return !searches().empty(); }));
    EXPECT_EQ(Searches{"/search?q=apple"}, searches());

    switchAwayAndBack();
    EXPECT_EQ("apple", word());
    EXPECT_EQ(Searches{"/search?q=apple"}, searches());
}

TEST_F(Activation, SettingsReadAtTheMomentOfUseDecideWhetherTheWordIsTakenAndSearched)
{
    const struct {
        bool readClipboard;
        bool searchOnFocus;
        const char* clipboard;
        const char* expectedWord;
        bool searched;
    } cases[] = {
        {true, false, "pear", "pear", false},
        {false, true, "plum", "pear", false},
        {false, false, "fig", "pear", false},
        {true, true, "lime", "lime", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        windows_->store().setReadClipboard(c.readClipboard);
        windows_->store().setSearchOnFocus(c.searchOnFocus);
        server_.clearRequests();
        ClipboardOwner owner(c.clipboard);
        switchAwayAndBack();
        EXPECT_EQ(c.expectedWord, word());
        EXPECT_TRUE(entry().has_focus());
        if (c.searched) {
            EXPECT_TRUE(runUntil([this] { return !searches().empty(); }));
        }
        EXPECT_EQ(c.searched ? Searches{"/search?q=" + std::string(c.clipboard)} : Searches{}, searches());
    }
}

TEST_F(Activation, ClipboardWithoutALookUpWordLeavesTheWordBoxAsItWas)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"symbols", "\xE2\x86\x92\xE2\x98\x85"}, // →★
        {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92"}, // １２
        {"digits inside", "abc123def"},
        {"punctuation inside", "e-mail"},
        {"empty text", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        entry().set_text("typed");
        ClipboardOwner owner(c.text);
        switchAwayAndBack();
        EXPECT_EQ("typed", word());
        EXPECT_TRUE(entry().has_focus());
        EXPECT_EQ(Searches{}, searches());
    }
    {
        SCOPED_TRACE("no owner");
        { ClipboardOwner gone("apple"); }
        switchAwayAndBack();
        EXPECT_EQ("typed", word());
        EXPECT_EQ(Searches{}, searches());
    }
}

TEST_F(Activation, AClipboardWordOfAnyScriptIsTakenUpToItsFirst127BytesOfWholeCharacters)
{
    std::string kanji42;
    std::string query42;
    for (int i = 0; i < 42; ++i) {
        kanji42 += "\xE5\x8C\xBB"; // 医
        query42 += "%E5%8C%BB";
    }
    const struct {
        std::string clipboard;
        std::string word;
        std::string query;
    } cases[] = {
        {"\xE3\x80\x8C\xE5\x8C\xBB\xE8\x80\x85\xE3\x80\x8D", "\xE5\x8C\xBB\xE8\x80\x85", "%E5%8C%BB%E8%80%85"}, // 「医者」
        {std::string(127, 'a') + std::string(73, 'b'), std::string(127, 'a'), std::string(127, 'a')},
        {kanji42 + "\xE5\x8C\xBB", kanji42, query42}, // the 43rd character would end at byte 129
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        server_.clearRequests();
        ClipboardOwner owner(c.clipboard);
        switchAwayAndBack();
        EXPECT_EQ(c.word, word());
        ASSERT_TRUE(runUntil([this] { return !searches().empty(); }));
        EXPECT_EQ(Searches{"/search?q=" + c.query}, searches());
    }
}

TEST_F(Activation, AHandedOverWordWinsOverTheClipboardForTheNextActivationEvenWhenTheLoopIsBusy)
{
    ClipboardOwner owner("cherry");
    other_->activate();
    ASSERT_TRUE(runUntil([this] { return !mainForm_->is_active(); }));
    mainForm_->clipboardLookUp.lookUpHandedWord("apple");
    ASSERT_TRUE(runUntil([this] { return searches() == Searches{"/search?q=apple"}; }));

    {
        BusyLoop busy(100); // while the window comes to the front, and for a second after
        activateWindow(*mainForm_);
        ASSERT_TRUE(runUntil([&] { return busy.done() && mainForm_->Events->applicationActive() && entry().has_focus(); }));
    }
    EXPECT_EQ("apple", word());
    EXPECT_EQ(Searches{"/search?q=apple"}, searches());

    switchAwayAndBack(); // the next activation takes the clipboard's word again
    EXPECT_EQ("cherry", word());
    ASSERT_TRUE(runUntil([this] { return searches().size() == 2; }));
    EXPECT_EQ((Searches{"/search?q=apple", "/search?q=cherry"}), searches());
}

TEST_F(Activation, FocusComingBackToTheWordBoxReplacesATypedWordByTheClipboardWord)
{
    entry().set_text("start");
    mainForm_->search();
    WebKitWebView* view = mainForm_->View->webView();
    ASSERT_TRUE(runUntil([&] { return !searches().empty() && !webkit_web_view_is_loading(view); }));
    server_.clearRequests();

    ClipboardOwner owner("apple"); // copied while the window is active: nothing happens yet
    entry().set_text("banana"); // typed, without Enter
    Gtk::Widget* page = Glib::wrap(GTK_WIDGET(mainForm_->View->webView()));
    clickWidget(*page);
    ASSERT_TRUE(runUntil([&] { return page->has_focus(); }));
    EXPECT_EQ("banana", word());

    clickWidget(entry());
    ASSERT_TRUE(runUntil([this] { return word() == "apple"; }));
    EXPECT_TRUE(entry().has_focus());
    ASSERT_TRUE(runUntil([this] { return !searches().empty(); }));
    runFor(settleMs);
    EXPECT_EQ(Searches{"/search?q=apple"}, searches());
}

TEST_F(Activation, CtrlTabTakesTheClipboardWordEvenWhenTheWordBoxHadTheFocus)
{
    ClipboardOwner owner("apple"); // copied while the window is active: nothing happens yet
    entry().set_text("banana");
    ASSERT_TRUE(entry().has_focus());
    pressKeys("ctrl+Tab");
    ASSERT_TRUE(runUntil([this] { return word() == "apple"; }));
    EXPECT_TRUE(entry().has_focus());
    ASSERT_TRUE(runUntil([this] { return !searches().empty(); }));
    runFor(settleMs);
    EXPECT_EQ(Searches{"/search?q=apple"}, searches());
}

TEST_F(Activation, PickingAWordFromTheHistoryListKeepsItAndSearchesNothing)
{
    WebKitWebView* view = mainForm_->View->webView();
    for (const char* searched : {"first", "second"}) {
        entry().set_text(searched);
        mainForm_->search();
        ASSERT_TRUE(runUntil([&] { return !searches().empty() && searches().back() == std::string("/search?q=") + searched && !webkit_web_view_is_loading(view); }));
    }
    ClipboardOwner owner("apple"); // copied while the window is active: nothing happens yet
    runFor(settleMs);
    server_.clearRequests();

    // The list is a menu that takes the keyboard; the window is inactive while it is open.
    Gtk::Widget& wordBox = *mainForm_->WordEdit;
    const Gtk::Allocation area = wordBox.get_allocation();
    int x = 0;
    int y = 0;
    wordBox.get_window()->get_origin(x, y);
    runCommand({"xdotool", "mousemove", "--sync", std::to_string(x + area.get_x() + area.get_width() - 6),
        std::to_string(y + area.get_y() + area.get_height() / 2), "click", "1"}); // the arrow at its right end
    // The keys go to the list once it holds the keyboard, which comes a moment after it is shown.
    ASSERT_TRUE(runUntil([this] { return mainForm_->WordEdit->property_popup_shown().get_value() && keyboardGrabbed(); }));
    pressKeys("Down");
    pressKeys("Return");
    ASSERT_TRUE(runUntil([this] { return !mainForm_->WordEdit->property_popup_shown().get_value() && mainForm_->is_active(); }));
    runFor(settleMs);
    EXPECT_EQ("first", word());
    EXPECT_TRUE(entry().has_focus());
    EXPECT_EQ(Searches{}, searches());
}

TEST_F(Activation, ClosingTheSettingsDialogRunsTheRoutine)
{
    for (Gtk::Button* button : {prefForm_->CancelButton, prefForm_->OKButton}) {
        SCOPED_TRACE(button->get_label());
        const std::string copied = button == prefForm_->OKButton ? "kiwi" : "mango";
        server_.clearRequests();
        // As after a click on it: the focus is on the settings button, so the routine comes from the window's
        // activation when the dialog has gone, not from the word box.
        mainForm_->PrefButton->grab_focus();
        boost::scoped_ptr<ClipboardOwner> owner;
        std::string wordBeforeClosing;
        Glib::signal_timeout().connect([&] {
            if (!prefForm_->is_active())
                return true;
            runFor(200); // the dialog's own activation has been handled
            owner.reset(new ClipboardOwner(copied)); // copied while the dialog is open
            wordBeforeClosing = word();
            button->clicked();
            return false;
        }, 50);
        mainForm_->PrefButton->clicked(); // returns when the dialog has closed
        ASSERT_TRUE(owner);
        EXPECT_NE(copied, wordBeforeClosing);
        ASSERT_TRUE(runUntil([&] { return word() == copied; }));
        EXPECT_TRUE(runUntil([this] { return entry().has_focus(); }));
        ASSERT_TRUE(runUntil([this] { return !searches().empty(); }));
        EXPECT_EQ(Searches{"/search?q=" + copied}, searches());
    }
}

TEST_F(Activation, OwnerThatNeverAnswersShowsAnErrorOnceAndTheProgramGoesOn)
{
    MessageBoxAnswerer answerer;
    const auto texts = [&] {
        std::vector<std::string> texts;
        for (const auto& box : answerer.boxes())
            texts.push_back(box.text);
        return texts;
    };

    {
        ClipboardOwner silent("frozen");
        silent.freeze();
        entry().set_text("typed");
        other_->activate();
        ASSERT_TRUE(runUntil([this] { return !mainForm_->is_active(); }));
        activateWindow(*mainForm_); // returns once the box has been answered and the window is active again
        ASSERT_TRUE(runUntil([&] { return !answerer.boxes().empty(); }));
        switchAwayAndBack(); // the silent owner is not asked again
        EXPECT_EQ(std::vector<std::string>{"クリップボードを開けません: クリップボードを持つプログラムが応答しません"}, texts());
        EXPECT_EQ("typed", word());
        EXPECT_TRUE(entry().has_focus());
        silent.thaw();
    }

    ClipboardOwner next("pear");
    switchAwayAndBack();
    EXPECT_EQ("pear", word());
    EXPECT_EQ(1u, answerer.boxes().size());
}

} // namespace
