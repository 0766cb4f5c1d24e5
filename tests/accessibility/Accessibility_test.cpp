/*
 * Drives the program's windows against a test server and checks the roles, names and states that
 * assistive software would see. A test brings the windows into a state, then takes an
 * AccessibleTree, a snapshot that does not follow later changes, or waits for an event with
 * firstEvent. Many checks print the tree when they fail, to show which names were really given.
 */
#include "accessibility/AccessibleTree.h"

#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

namespace {

// The program's windows with two sites, read as a screen reader reads them.
class AccessibilityTest : public testing::Test {
protected:
    AccessibilityTest()
        : windows_("[Behavior]\nReadClipboard=0\nCallScript=0\n"
              + sitesSection({{"Alpha", server_.url("/alpha?q=*")}, {"Beta", server_.url("/beta?q=*")}})),
          form_(windows_.form()),
          pref_(windows_.pref())
    {
    }

    // Declared before windows_, whose settings text is built from this server's URLs, and so also
    // destroyed after the windows.
    TestServer server_;
    ProgramWindows windows_;
    TMainFormUI& form_;
    TPrefFormUI& pref_;
};

using Tabs = std::vector<std::pair<std::string, bool>>;

// The page tabs of the page tab list, with whether each is selected.
Tabs tabs(const AccessibleTree& tree)
{
    Tabs tabs;
    // Without a tab list the result is empty. A child of another role keeps that role in front of
    // its name, so the comparison with the expected tabs fails and shows what it was.
    if (const AccessibleNode* list = tree.find("page tab list"))
        for (const AccessibleNode& tab : tree.childrenOf(*list))
            tabs.push_back({tab.role == "page tab" ? tab.name : tab.role + " " + tab.name, tab.has("selected")});
    return tabs;
}

TEST_F(AccessibilityTest, MainWindowNamesItsControlsAndThePageAfterTheSiteAndWord)
{
    form_.WordEdit->get_entry()->set_text("apple");
    ASSERT_TRUE(windows_.pressForPage("Return"));
    AccessibleTree tree = AccessibleTree::read();
    EXPECT_TRUE(tree.find("frame", "apple – Alpha – Wordlark")) << "the window names its page\n" << tree.text();
    const AccessibleNode* wordBox = tree.find("combo box");
    ASSERT_TRUE(wordBox) << tree.text();
    EXPECT_EQ(wordBox->name, "調べる語");
    bool historyNamed = false;
    bool textNamed = false;
    for (const AccessibleNode& child : tree.childrenOf(*wordBox)) {
        historyNamed = historyNamed || child.name == "履歴";
        textNamed = textNamed || (child.role == "text" && child.name == "調べる語");
    }
    EXPECT_TRUE(historyNamed) << "the drop-down list\n" << tree.text();
    EXPECT_TRUE(textNamed) << "the word box's text field\n" << tree.text();
    EXPECT_TRUE(tree.find("push button", "設定 ...")) << tree.text();
    EXPECT_TRUE(tree.find("push button", "戻る")) << tree.text();
    EXPECT_TRUE(tree.find("push button", "進む")) << tree.text();
    EXPECT_TRUE(tree.find("status bar")) << tree.text();
    EXPECT_TRUE(tree.find("filler", "Alpha: apple")) << "the web view\n" << tree.text();
    EXPECT_EQ(tabs(tree), (Tabs{{"Alpha", true}, {"Beta", false}})) << tree.text();

    ASSERT_TRUE(windows_.pressForPage("ctrl+2"));
    // Read afresh because the first tree still shows Alpha's page. wordBox pointed into the old
    // nodes and must not be used from here on.
    tree = AccessibleTree::read();
    EXPECT_TRUE(tree.find("filler", "Beta: apple")) << "renamed with the next page\n" << tree.text();
    EXPECT_TRUE(tree.find("frame", "apple – Beta – Wordlark")) << tree.text();
    EXPECT_FALSE(tree.find("filler", "Alpha: apple")) << tree.text();
    EXPECT_EQ(tabs(tree), (Tabs{{"Alpha", false}, {"Beta", true}})) << tree.text();
}

TEST_F(AccessibilityTest, SettingsDialogAndItsBoxesKeepTheirCaptionsAsNames)
{
    pref_.show();
    // The tree is read only once the dialog is mapped, which takes turns of the main loop.
    ASSERT_TRUE(runUntil([&] { return pref_.get_mapped(); }));
    const AccessibleTree tree = AccessibleTree::read();
    EXPECT_TRUE(tree.find("dialog", "設定 - Wordlark")) << tree.text();
    for (const char* caption :
        {"クリップボードをよむ", "フォーカスと同時に検索", "ドラッグ突入と同時に検索", "スクリプトによる後処理", "ダブルクリックで検索"})
        EXPECT_TRUE(tree.find("check box", caption)) << caption << "\n" << tree.text();
    EXPECT_TRUE(tree.find("push button", "OK")) << tree.text();
    EXPECT_TRUE(tree.find("push button", "Cancel")) << tree.text();
    pref_.hide();
}

TEST_F(AccessibilityTest, StatusBarTextIsAnnouncedAsItChanges)
{
    int lookUps = 0;
    // firstEvent may call the look-up several times, so the word changes with each call: wordb,
    // then wordc. "status bar" and its tab are 11 characters, so a size over 11 means that the
    // text is not empty.
    const std::string event = firstEvent("object:property-change:accessible-name",
        [&] { form_.lookUp("word" + std::string(1, char('a' + ++lookUps % 26))); },
        [](const std::string& line) { return line.rfind("status bar\t", 0) == 0 && line.size() > 11; });
    // Drops what follows from " (" on, if the line has it. When no event came, the string is empty
    // and the comparison fails.
    EXPECT_EQ(event.substr(0, event.find(" (")), "status bar\t読み込み中… Alpha") << "the loading line";
}

}
