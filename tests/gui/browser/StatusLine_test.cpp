/*
 * Follows the status line through a page load, a link under the pointer and a refused connection.
 * The fixture serves one page and collects each announced text in shown_, because loading messages
 * can pass too quickly for polling to catch. Lasting states are polled from statusLine and
 * compared with the label in the bar.
 */
#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/TestServer.h"

#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <webkit2/webkit2.h>

#include <algorithm>

namespace {
class StatusLineTest : public PageFixture {
protected:
    void SetUp() override
    {
        server_.serve("/dict", R"(<!doctype html><body style="margin:0;font-size:30px">
<a id="link" href="/elsewhere" style="display:block;height:100px">a link</a>
<p id="plain" style="height:100px">plain text</p></body>)");
        start({{"英和辞典", "/dict?q=*"}});
        form_->statusLine.signalChanged().connect([this](const std::string& text) { shown_.push_back(text); });
    }

    // What the status bar itself shows.
    std::string barText() const
    {
        for (Gtk::Widget* child : dynamic_cast<Gtk::Container*>(form_->RecordStatusBar->get_message_area())->get_children())
            if (auto* label = dynamic_cast<Gtk::Label*>(child))
                return label->get_text();
        // A visible marker instead of an empty string, which a test could mistake for a cleared
        // status line.
        return "<no label>";
    }

    std::vector<std::string> shown_;
};

TEST_F(StatusLineTest, LoadingThenEmptyALinkUnderThePointerAndAFailureCause)
{
    // Measured before the first look-up and compared after a link and an error are shown, to catch
    // a bar that changes height with its text.
    const int height = form_->RecordStatusBar->get_allocated_height();
    lookUpAndWait("apple");
    ASSERT_TRUE(runUntil([&] { return form_->statusLine.text().empty(); }));
    ASSERT_FALSE(shown_.empty());
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(shown_.front().rfind("読み込み中… 英和辞典", 0), 0u) << shown_.front();
    EXPECT_TRUE(std::any_of(shown_.begin(), shown_.end(), [](const std::string& text) {
        return text.find("%)") != std::string::npos;
    })) << "the progress is shown";

    runCommand({"xdotool", "mousemove", std::to_string(elementPoint("link").x), std::to_string(elementPoint("link").y)});
    ASSERT_TRUE(runUntil([&] { return form_->statusLine.text() == server_.url("/elsewhere"); }))
        << form_->statusLine.text();
    EXPECT_EQ(barText(), server_.url("/elsewhere"));
    EXPECT_EQ(form_->RecordStatusBar->get_allocated_height(), height);
    runCommand({"xdotool", "mousemove", std::to_string(elementPoint("plain").x), std::to_string(elementPoint("plain").y)});
    ASSERT_TRUE(runUntil([&] { return form_->statusLine.text().empty(); })) << form_->statusLine.text();

    webkit_web_view_load_uri(view(), ("http://127.0.0.1:" + std::to_string(refusingPort()) + "/").c_str());
    ASSERT_TRUE(runUntil([&] { return form_->statusLine.text() == "サイトが接続を拒否しました"; }))
        << form_->statusLine.text();
    // Keeps the loop running for a while, so that late events of the failed load would have their
    // chance to overwrite the message.
    runFor(300);
    EXPECT_EQ(barText(), "サイトが接続を拒否しました") << "it stays after the load has ended";
    EXPECT_EQ(form_->RecordStatusBar->get_allocated_height(), height);
}
}
