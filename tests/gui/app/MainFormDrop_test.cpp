/*
 * Drags text, files and a word of the page onto the main window and checks, by the requests that
 * reach a local server, which look-up follows. start() creates the settings file, the form and the
 * global pointer to it in that order, and TearDown() undoes them in reverse. dragFrom() empties
 * the request list, performs one drag and waits for its end, so requests() then holds what that
 * drag caused. Tests that need a page in the view call searchAndLoad() first, which watches the
 * count of completed documents.
 */
#include "app/MainForm.h"
#include "settings/Preferences.h"

#include "support/AppFixture.h"
#include "support/DragSource.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <webkit2/webkit2.h>

#include <boost/scoped_ptr.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// A result page whose field tells the server when it receives text, and which reports any drop it sees.
const char* const resultPage = R"(<!doctype html><html><body style="margin:0">
<input id="field" style="box-sizing:border-box;width:100%;height:200px;font-size:40px">
<p style="margin:0;font-size:40px">a word to drag: <span id="word">apple</span></p>
<script>
document.addEventListener('drop', () => fetch('/page-saw-drop'), true);
document.getElementById('field').addEventListener('input', () => fetch('/field-changed'));
</script></body></html>)";

using Requests = std::vector<std::string>;

class MainFormDrop : public testing::Test {
protected:
    // An empty siteUrl selects the served result page. Reading the clipboard and searching on
    // focus are off, so that the look-ups seen come from the test's own searches and drags.
    void start(bool searchOnDragEnter, const std::string& siteUrl = "")
    {
        server_.serve("/look", resultPage);
        settings_.reset(new SettingsFile(std::string("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\nSearchOnDragEnter=")
            + (searchOnDragEnter ? "1" : "0") + "\nCallScript=0\nWindowWidth=600\nWindowHeight=500\n"
            + sitesSection({{"Test", siteUrl.empty() ? server_.url("/look?w=*") : siteUrl}})));
        mainForm_.reset(TMainFormUI::create());
        MainFormUI = mainForm_.get();
        mainForm_->View->signalDocumentComplete().connect([this](IDispatch*, const std::string&) { ++completed_; });
        showActive(*mainForm_);
        placeWindow(*mainForm_, 360, 120);
    }

    void TearDown() override
    {
        // The global is cleared before the form is deleted, so nothing can reach a deleted form
        // through it. The Preferences instance goes too, so the next test does not inherit it.
        MainFormUI = nullptr;
        mainForm_.reset();
        Preferences::destroyInstance();
        settings_.reset();
    }

    // Searches the word box's text and waits for its page.
    void searchAndLoad()
    {
        // Taken before the search, so that only a page completed after this point ends the wait,
        // whatever was loaded earlier.
        const int before = completed_;
        mainForm_->search();
        ASSERT_TRUE(runUntil([&] { return completed_ > before; }));
        runFor(300);
    }

    // The look-ups that reached the server, and anything the page reported.
    Requests requests() const { return server_.requests(); }

    // A failed ASSERT leaves only this helper; the calling test runs on and compares whatever
    // requests there are.
    void dragFrom(DragSource& source, const std::vector<ScreenPoint>& path)
    {
        server_.clearRequests();
        // Compared with the count before, because one source may be dragged several times in a
        // test.
        const int ended = source.dragsEnded();
        ASSERT_TRUE(dragAlong(source.grabPoint(), path));
        ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > ended; }));
        runFor(500); // a navigation, or the page's report, reaches the server
        EXPECT_EQ("copy", source.finalAction());
        // A drop accepted as a move would ask the source to delete its text; a look-up must leave
        // it in place.
        EXPECT_EQ(0, source.deleteRequests());
    }

    std::string word() { return mainForm_->WordEdit->get_entry()->get_text(); }
    GtkWidget* view() { return GTK_WIDGET(mainForm_->View->webView()); }
    ScreenPoint fieldPoint()
    {
        const ScreenPoint centre = centreOf(view());
        // The field fills the top 200 pixels of a page without margin, so its middle is 100 below
        // the view's top edge. With a view 400 high centred at y = 500 that is 500 - 200 + 100 =
        // 400.
        return {centre.x, centre.y - gtk_widget_get_allocated_height(view()) / 2 + 100};
    }

    // Outlives the form, whose page may still send requests while it is taken down.
    TestServer server_;
    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<TMainFormUI> mainForm_;
    int completed_ = 0;
};
}

TEST_F(MainFormDrop, TextDroppedOnThePagesFieldIsLookedUpAndNeverReachesThePage)
{
    start(false);
    searchAndLoad();
    // The blanks and the exclamation mark must be gone from the look-up. The page would report a
    // drop or changed field with a request of its own, so a list of exactly one entry also shows
    // that neither happened.
    DragSource source(DragSource::Kind::text, "  apple! ", DragSource::Owner::otherProgram);
    dragFrom(source, {fieldPoint()});
    EXPECT_EQ(Requests{"/look?w=apple"}, requests());
    EXPECT_EQ("apple", word());
}

TEST_F(MainFormDrop, TextDroppedOnTheStatusBarOrTheWordBoxIsLookedUp)
{
    start(false);
    DragSource source(DragSource::Kind::text, std::vector<std::string>{"apple", "pear"}, DragSource::Owner::otherProgram);
    dragFrom(source, {centreOf(GTK_WIDGET(mainForm_->RecordStatusBar->gobj()))});
    EXPECT_EQ(Requests{"/look?w=apple"}, requests());
    dragFrom(source, {centreOf(GTK_WIDGET(mainForm_->WordEdit->get_entry()->gobj()))});
    EXPECT_EQ(Requests{"/look?w=pear"}, requests());
    EXPECT_EQ("pear", word()) << "the word box takes the word, not the text inserted where it was dropped";
}

// Each enter asks the source for its text anew; the source hands out "apple", then "pear".
TEST_F(MainFormDrop, WithSearchOnDragEnterTheTextIsLookedUpAsTheDragEntersAndReenters)
{
    start(true);
    searchAndLoad();
    DragSource source(DragSource::Kind::text, std::vector<std::string>{"apple", "pear"}, DragSource::Owner::otherProgram);
    const ScreenPoint from = source.grabPoint();
    const ScreenPoint field = fieldPoint();
    const ScreenPoint status = centreOf(GTK_WIDGET(mainForm_->RecordStatusBar->gobj()));
    // The path enters at the field (apple), goes back out to the source and enters again at the
    // status bar (pear), where it ends in the drop.
    dragFrom(source, {field, from, status});
    // The drop looks up "pear" once more, which repeats the last request and is dropped.
    EXPECT_EQ((Requests{"/look?w=apple", "/look?w=pear"}), requests());
    EXPECT_EQ("pear", word());
}

TEST_F(MainFormDrop, WithoutSearchOnDragEnterOnlyTheDropLooksUp)
{
    start(false);
    searchAndLoad();
    DragSource source(DragSource::Kind::text, std::vector<std::string>{"apple", "pear"}, DragSource::Owner::otherProgram);
    const ScreenPoint from = source.grabPoint();
    // The drag enters twice before the drop: apple belongs to the first enter, pear to the second.
    // Neither enter sends a request, and the drop looks up the later text.
    dragFrom(source, {fieldPoint(), from, centreOf(GTK_WIDGET(mainForm_->RecordStatusBar->gobj()))});
    EXPECT_EQ(Requests{"/look?w=pear"}, requests());
}

TEST_F(MainFormDrop, ADroppedFileLooksUpTheTextOfTheLastTextDrag)
{
    start(false);
    DragSource text(DragSource::Kind::text, "apple", DragSource::Owner::otherProgram);
    const ScreenPoint status = centreOf(GTK_WIDGET(mainForm_->RecordStatusBar->gobj()));
    dragFrom(text, {status});
    EXPECT_EQ(Requests{"/look?w=apple"}, requests());
    // Another word has to be searched in between: the file's look-up of apple would otherwise
    // repeat the last request and be dropped, leaving the list empty.
    mainForm_->WordEdit->get_entry()->set_text("plum");
    searchAndLoad();

    DragSource file(DragSource::Kind::file, "file:///tmp/pear.txt", DragSource::Owner::otherProgram, 20, 160);
    // The file's own name holds pear, which must not be looked up.
    dragFrom(file, {status});
    EXPECT_EQ(Requests{"/look?w=apple"}, requests());
    EXPECT_EQ("apple", word());
}

TEST_F(MainFormDrop, ADropOntoTheErrorPageOfAFailedFirstLookUpNeverReachesWebKit)
{
    std::string refused;
    {
        TestServer gone;
        refused = gone.url("/gone?w=*"); // nothing listens there any more
    }
    start(false, refused);
    mainForm_->search();
    WebKitWebView* webView = mainForm_->View->webView();
    // The address is null until the first navigation, so it is tested before the loading state;
    // together they tell that the failed load has settled.
    ASSERT_TRUE(runUntil([&] { return webkit_web_view_get_uri(webView) && !webkit_web_view_is_loading(webView); }));
    runFor(300);
    const std::string errorPage = webkit_web_view_get_uri(webView);

    // WebKit would open a dropped address itself.
    DragSource file(DragSource::Kind::file, server_.url("/dropped.html"), DragSource::Owner::otherProgram, 20, 160);
    dragFrom(file, {centreOf(view())});
    EXPECT_EQ(Requests{}, requests());
    EXPECT_EQ(errorPage, webkit_web_view_get_uri(webView));
}

// A word selected in the displayed page and dragged out of it onto the window.
TEST_F(MainFormDrop, AWordDraggedOutOfThePageIsLookedUp)
{
    start(false);
    // A different word first, so that the look-up of apple is not a repeat.
    mainForm_->WordEdit->get_entry()->set_text("plum");
    searchAndLoad();
    // Selects the word and returns the centre of its box as text such as "350 230". It is rounded
    // because %d stops at a decimal point: "350.5 230.5" would yield one number, not two.
    const std::string position = evaluateInPage(mainForm_->View->webView(),
        "(() => { const word = document.getElementById('word'); getSelection().selectAllChildren(word);"
        " const box = word.getBoundingClientRect();"
        " return Math.round(box.left + box.width / 2) + ' ' + Math.round(box.top + box.height / 2); })()");
    int x = 0, y = 0;
    ASSERT_EQ(2, std::sscanf(position.c_str(), "%d %d", &x, &y)) << position;
    server_.clearRequests();
    ASSERT_TRUE(dragAlong(screenPointOf(view(), x, y), {centreOf(GTK_WIDGET(mainForm_->RecordStatusBar->gobj()))}));
    // The page is the source here and no DragSource counts the end of the drag, so a fixed wait
    // stands in for it.
    runFor(500);
    EXPECT_EQ(Requests{"/look?w=apple"}, requests());
    EXPECT_EQ("apple", word());
}
