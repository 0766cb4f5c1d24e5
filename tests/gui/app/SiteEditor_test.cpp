/*
 * Opens the site editor through the real buttons, edits the list of sites and checks the settings
 * file, the tabs and the requests that reach a test server. Both forms hold up their caller while
 * open, so inSiteEditor queues its work as idle callbacks before each click and the steps run
 * inside the forms' own loops. The settings text is written by hand in the fixture, which lets the
 * test compare the saved file byte for byte.
 */
#include "app/SiteEditor.h"

#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "support/Loop.h"
#include "support/ProgramWindows.h"
#include "support/TestServer.h"

#include <atk/atk.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
// The editor opened as the user opens it: the settings button, then "サイトの編集…"; steps run inside it while
// both forms wait, and the settings dialog is cancelled once the editor has closed.
void inSiteEditor(ProgramWindows& windows, const std::function<void(SiteEditor&)>& steps)
{
    TPrefFormUI& pref = windows.pref();
    // Queued before the click at the end, because that click returns only after the settings
    // dialog has closed. For the same reason the captured references stay valid while the
    // callbacks run.
    Glib::signal_idle().connect_once([&] {
        ASSERT_TRUE(runUntil([&] { return pref.get_visible(); }));
        // The same again one level down: this callback runs while the click on EditSitesButton is
        // waiting for the editor.
        Glib::signal_idle().connect_once([&] {
            ASSERT_TRUE(pref.siteEditor());
            SiteEditor& editor = *pref.siteEditor();
            ASSERT_TRUE(runUntil([&] { return editor.get_visible(); }));
            steps(editor);
            // Steps that pressed OK with valid sites have closed the editor already. Otherwise it
            // is cancelled here, or the waiting click would not return.
            if (editor.get_visible())
                editor.CancelButton->clicked();
        });
        pref.EditSitesButton->clicked();
        pref.CancelButton->clicked();
    });
    windows.form().PrefButton->clicked();
}

std::string captions(TabControl& tabs)
{
    std::string text;
    for (int i = 0; i < tabs.count(); ++i)
        text += (i ? "," : "") + tabs.caption(i);
    return text;
}

class SiteEditorTest : public testing::Test {
protected:
    // Comments, a key of the user's own (Site0.Mine) and a foreign section show whether saving
    // leaves alone what the editor does not manage. The text is the same at each call, since the
    // server's address does not change within a test.
    std::string handEdited() const
    {
        return "; 辞書の設定\n"
               "[Behavior]\n"
               "ReadClipboard=0\n"
               "CallScript=0\n"
               "; favourite zoom\n"
               "Zoom=100\n"
               "\n"
               "[Sites]\n"
               "NumSites=3\n"
               "Site0.Name=one\n"
               "Site0.URL=" + server_.url("/one?q=*") + "\n"
               "Site0.Mine=keep\n"
               "Site1.Name=two\n"
               "Site1.URL=" + server_.url("/two?q=*") + "\n"
               "Site2.Name=three\n"
               "Site2.URL=" + server_.url("/three?q=*") + "\n"
               "; the end\n"
               "\n"
               "[Later]\n"
               "Other=1\n";
    }

    TestServer server_;
};

TEST_F(SiteEditorTest, AddsMovesAndRemovesSitesKeepingTheRestOfAHandEditedFileAndTheTabsFollow)
{
    ProgramWindows windows(handEdited());
    TMainFormUI& form = windows.form();
    ASSERT_EQ("one,two,three", captions(*form.Pages));
    form.WordEdit->get_entry()->set_text("word");

    // Copied out of the steps, so that the wording can be checked after the editor has closed.
    std::string refusal;
    inSiteEditor(windows, [&](SiteEditor& editor) {
        ASSERT_EQ(3u, editor.entries().size());
        editor.AddButton->clicked();
        // The three sites have indexes 0 to 2; the new one is appended and selected.
        EXPECT_EQ(3, editor.selectedIndex());
        EXPECT_EQ(editor.NameEntry, editor.get_focus()) << "the new site's name is typed at once";
        editor.NameEntry->set_text("four");
        editor.UrlEntry->set_text(server_.url("/four"));
        editor.OKButton->clicked(); // a template without "*" is refused before anything is written
        refusal = editor.ProblemLabel->get_text();
        EXPECT_TRUE(editor.get_visible());
        EXPECT_EQ(handEdited(), windows.settingsText());
        editor.UrlEntry->set_text(server_.url("/four?q=*"));

        editor.TryButton->clicked(); // the word box's word with the template being edited
        EXPECT_TRUE(runUntil([&] { return !server_.requests().empty() && server_.requests().back() == "/four?q=word"; }));

        // The order is now one, two, four, three; removing "two" below leaves one, four, three.
        editor.UpButton->clicked();
        EXPECT_EQ(2, editor.selectedIndex());
        editor.select(1);
        EXPECT_EQ("two", std::string(editor.NameEntry->get_text()));
        editor.RemoveButton->clicked();
        editor.OKButton->clicked();
        EXPECT_FALSE(editor.get_visible());
    });
    EXPECT_NE(std::string::npos, refusal.find("*")) << refusal;
    EXPECT_NE(std::string::npos, refusal.find("four")) << refusal;

    // The expected file is the original with two edits. "three" is third again after the move and
    // the removal, so its Site2 lines and NumSites=3 stay as they were. "four" takes over the
    // number 1, but its lines go to the end of the site entries, before the closing comment.
    std::string expected = handEdited();
    const auto cut = [&](const std::string& from, const std::string& to) { expected.replace(expected.find(from), from.size(), to); };
    cut("Site1.Name=two\nSite1.URL=" + server_.url("/two?q=*") + "\n", "");
    cut("; the end\n", "Site1.Name=four\nSite1.URL=" + server_.url("/four?q=*") + "\n; the end\n");
    EXPECT_EQ(expected, windows.settingsText());
    EXPECT_EQ("one,four,three", captions(*form.Pages)) << "the tabs follow at once";

    form.Pages->setSelectedIndex(1);
    form.search();
    EXPECT_TRUE(runUntil([&] { return server_.requests().back() == "/four?q=word"; }));
}

TEST_F(SiteEditorTest, EveryControlIsNamedForScreenReaders)
{
    ProgramWindows windows(handEdited());
    inSiteEditor(windows, [&](SiteEditor& editor) {
        // The list's type is spelled out because the controls are of different widget classes,
        // from which no common type could be deduced.
        for (Gtk::Widget* control : std::initializer_list<Gtk::Widget*>{editor.SiteList, editor.AddButton,
                 editor.RemoveButton, editor.UpButton, editor.DownButton, editor.NameEntry, editor.UrlEntry,
                 editor.TryButton, editor.ScriptEntry, editor.ScriptChooseButton, editor.EncodingEntry,
                 editor.ZoomCheck, editor.ZoomSpin, editor.StyleEntry, editor.StyleChooseButton, editor.DarkCheck,
                 editor.UserAgentEntry, editor.OKButton, editor.CancelButton}) {
            // ATK may return null as well as an empty name; both count as unnamed. The failure
            // text falls back on the id from the UI description, as there is no accessible name to
            // print.
            const char* name = atk_object_get_name(control->get_accessible()->gobj());
            EXPECT_TRUE(name && *name) << gtk_buildable_get_name(GTK_BUILDABLE(control->gobj()));
            EXPECT_TRUE(control->get_can_focus()) << control->get_name();
        }
    });
}
}
