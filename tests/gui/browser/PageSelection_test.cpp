/*
 * Follows the page's selection from WebKit to form_->selection and on to what uses it: copying
 * with the keyboard, and looking a word up on a double click. Each test starts with open(), which
 * serves the page and looks up a first word, so word() has a known value to compare with. The
 * selection crosses from the page to the form asynchronously, so tests wait for its text before
 * they go on. The last test skips the page and emits the view's message signal itself, to see how
 * messages of a wrong form are treated.
 */
#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include <gtkmm/clipboard.h>
#include <webkit2/webkit2.h>

namespace {
const char* const textPage = R"(<!doctype html><body style="font-size:30px">
<p id="text">hello world</p><p id="other"><span id="banana">banana</span> split</p></body>)";

class PageSelectionTest : public PageFixture {
protected:
    // The behaviour text is passed on to start(); left empty, the program runs with its defaults.
    void open(const std::string& behaviour = "")
    {
        server_.serve("/dict", textPage);
        start({{"dict", "/dict?q=*"}}, behaviour);
        lookUpAndWait("start");
    }
};

TEST_F(PageSelectionTest, CtrlCCopiesThePageSelectionAndCtrlASelectsThePage)
{
    open();
    auto clipboard = Gtk::Clipboard::get();
    // A known text in the clipboard keeps the wait below from being met by something copied
    // earlier.
    clipboard->set_text("before");
    gtk_widget_grab_focus(GTK_WIDGET(view()));
    // The key goes to whichever widget has the focus, so pressing it before the focus has arrived
    // would test another widget.
    ASSERT_TRUE(runUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(view())); }));
    evaluateInPage(view(), "getSelection().selectAllChildren(document.getElementById('text')); 0");
    ASSERT_TRUE(runUntil([&] { return form_->selection.text() == "hello world"; })) << form_->selection.text();
    pressKeys("ctrl+c");
    ASSERT_TRUE(runUntil([&] { return clipboard->wait_for_text() == "hello world"; })) << clipboard->wait_for_text();

    pressKeys("ctrl+a");
    // Looks for parts instead of the whole text, which keeps the check free of how the paragraphs
    // are joined.
    ASSERT_TRUE(runUntil([&] { return form_->selection.text().find("banana split") != std::string::npos; }))
        << form_->selection.text();
    EXPECT_NE(form_->selection.text().find("hello world"), std::string::npos);
}

TEST_F(PageSelectionTest, CtrlCInTheWordBoxCopiesTheBoxsTextNotThePageSelection)
{
    open();
    evaluateInPage(view(), "getSelection().selectAllChildren(document.getElementById('text')); 0");
    // The page must have a selection at this point, or the test could not tell which of the two
    // texts ctrl+c took.
    ASSERT_TRUE(runUntil([&] { return form_->selection.text() == "hello world"; })) << form_->selection.text();
    auto clipboard = Gtk::Clipboard::get();
    clipboard->set_text("before");
    Gtk::Entry* entry = form_->WordEdit->get_entry();
    entry->grab_focus();
    ASSERT_TRUE(runUntil([&] { return entry->has_focus(); }));
    entry->set_text("typed");
    // An end of -1 means the end of the text, so the whole word is selected.
    entry->select_region(0, -1);
    pressKeys("ctrl+c");
    EXPECT_TRUE(runUntil([&] { return clipboard->wait_for_text() == "typed"; })) << clipboard->wait_for_text();
    EXPECT_EQ(form_->selection.text(), "hello world") << "the page keeps its selection";
}

TEST_F(PageSelectionTest, ADoubleClickLooksTheWordUpOnlyWhenSwitchedOn)
{
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        open(on ? "LookUpOnDoubleClick=1\n" : "");
        server_.clearRequests();
        const ScreenPoint banana = elementPoint("banana");
        // Two clicks 80 ms apart make a double click, by which WebKit itself selects the word
        // under the pointer.
        runCommand({"xdotool", "mousemove", std::to_string(banana.x), std::to_string(banana.y), "click",
            "--repeat", "2", "--delay", "80", "1"});
        ASSERT_TRUE(runUntil([&] { return form_->selection.text() == "banana"; })) << form_->selection.text();
        if (on) {
            ASSERT_TRUE(waitForPage("q=banana"));
            EXPECT_EQ(word(), "banana");
        } else {
            // When nothing is to happen there is nothing to wait for, so a late look-up gets a
            // fixed time to show itself.
            runFor(300);
            EXPECT_TRUE(server_.requests().empty());
            EXPECT_EQ(word(), "start");
        }
        // Ends this round's program so that the next open() starts a fresh one with the other
        // setting. The framework calls TearDown() once more after the test, so it has to bear
        // being run repeatedly.
        TearDown();
    }
}

TEST_F(PageSelectionTest, AMessageOfAnotherShapeOrSizeChangesNoSelectionAndLooksNothingUp)
{
    open("LookUpOnDoubleClick=1\n");
    evaluateInPage(view(), "getSelection().selectAllChildren(document.getElementById('text')); 0");
    ASSERT_TRUE(runUntil([&] { return form_->selection.text() == "hello world"; })) << form_->selection.text();
    // Emits the signal on the view as if a message had come from the web process. The new message
    // has a floating reference; sinking it gives this function a reference of its own, which
    // g_autoptr drops at the end.
    const auto send = [&](const char* name, GVariant* parameters) {
        g_autoptr(WebKitUserMessage) message =
            WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(name, parameters)));
        gboolean handled = FALSE;
        g_signal_emit_by_name(view(), "user-message-received", message, &handled);
    };
    const std::string tooLong(3001, 'x');
    for (const char* name : {"selection", "double-click"}) {
        SCOPED_TRACE(name);
        // Three wrong forms in turn: a number, a string wrapped in a tuple, and a plain string
        // that is too long.
        send(name, g_variant_new_int32(1));
        send(name, g_variant_new("(s)", "banana"));
        send(name, g_variant_new_string(tooLong.c_str()));
        // EXPECT_EQ would print both texts on a failure, up to 3001 characters; this form gives
        // only the size.
        EXPECT_TRUE(form_->selection.text() == "hello world") << form_->selection.text().size() << " bytes";
        EXPECT_EQ("start", word());
    }
    // The same road with a message of the right shape does reach the window.
    send("double-click", g_variant_new_string("banana"));
    // A double-click message brings the word with it: the selection changes and the look-up starts
    // without a selection message before it.
    EXPECT_EQ("banana", form_->selection.text());
    EXPECT_TRUE(waitForPage("q=banana"));
}
}
