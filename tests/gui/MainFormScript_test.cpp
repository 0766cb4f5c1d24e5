/*
 * Checks that a site's script runs once in the page that a look-up brings, not in its frames, and
 * not at all when the setting is off. start() writes the script and the settings that name it and
 * then builds the forms, so it has to come before lookUp(). lookUp() waits on a counter that the
 * view's completion signal raises, and read() then asks the page what the script left there.
 */
#include "app/MainForm.h"

#include "app/PrefForm.h"
#include "platform/ErrorDisplay.h"
#include "platform/core/ExePath.h"
#include "platform/ScriptEngine.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// The program's windows on one site whose script counts its runs in the page's body.
class MainFormScript : public testing::Test {
protected:
    void start(bool callScript)
    {
        scriptPath_ = exeDirectory() + "/main-form-script-test.js";
        std::ofstream(scriptPath_, std::ios::binary | std::ios::trunc)
            << "body.dataset.runs = String(Number(body.dataset.runs || 0) + 1);\r\n"
               "title = 'script ran';\r\n";
        // The star in the site's URL gives way to the word, so looking up "framed" asks the server
        // for /framed.
        settings_.reset(new SettingsFile(std::string("[Behavior]\nReadClipboard=0\nSearchOnFocus=0\nCallScript=")
            + (callScript ? "1" : "0") + "\n[Sites]\nNumSites=1\nSite0.Name=site\nSite0.URL=" + server_.url("/*")
            + "\nSite0.ScriptName=main-form-script-test.js\n"));
        registerWebKitScriptEngine();
        installErrorDisplay();
        form_.reset(TMainFormUI::create());
        MainFormUI = form_.get();
        pref_.reset(TPrefFormUI::create());
        PrefFormUI = pref_.get();
        showActive(*form_);
        // Frames complete too. Only the completion whose identity is the view's own stands for the
        // whole page, so the others are not counted.
        form_->View->signalDocumentComplete().connect([this](IDispatch* completed, const std::string&) {
            if (identityOf(completed) == identityOf(form_->View->defaultInterface()))
                ++topLevelCompletions_;
        });
    }

    // Searches the word and waits until its page, frames and all, has completed.
    void lookUp(const std::string& word)
    {
        // Taken before the search, so that completions of earlier pages do not end the wait.
        const int before = topLevelCompletions_;
        form_->WordEdit->get_entry()->set_text(word);
        form_->search();
        ASSERT_TRUE(runUntil([&] { return topLevelCompletions_ > before; }, 20000));
        runFor(300); // a late run would show here
    }

    std::string read(const std::string& expression) { return evaluateInPage(form_->View->webView(), expression); }

    void TearDown() override
    {
        Preferences::destroyInstance();
        pref_.reset();
        form_.reset();
        // The globals do not own the forms; left alone, they would keep the addresses of deleted
        // ones.
        MainFormUI = nullptr;
        PrefFormUI = nullptr;
        settings_.reset();
        std::filesystem::remove(scriptPath_);
    }

    TestServer server_;
    MessageBoxAnswerer answerer_;
    std::string scriptPath_;
    boost::scoped_ptr<SettingsFile> settings_;
    boost::scoped_ptr<TMainFormUI> form_;
    boost::scoped_ptr<TPrefFormUI> pref_;
    int topLevelCompletions_ = 0;
};

TEST_F(MainFormScript, RunsTheSitesScriptOnceForAPageWithFrames)
{
    server_.serve("/framed", "<!doctype html><title>framed</title><body><iframe src='/one'></iframe>"
                             "<iframe src='/two'></iframe></body>");
    start(true);

    lookUp("framed");

    // The page and its two frames are three documents. A run in the page at each completion would
    // leave 3 here, since each run adds one.
    EXPECT_EQ(read("document.body.dataset.runs"), "1");
    EXPECT_EQ(read("document.title"), "script ran");
    EXPECT_EQ(read("document.querySelector('iframe').contentDocument.body.dataset.runs"), "undefined");
    EXPECT_TRUE(answerer_.boxes().empty());
}

TEST_F(MainFormScript, RunsNothingWhenScriptsAreOff)
{
    server_.serve("/plain", "<!doctype html><title>plain</title><body></body>");
    start(false);

    lookUp("plain");

    EXPECT_EQ(read("document.title"), "plain");
    EXPECT_EQ(read("document.body.dataset.runs"), "undefined");
}

} // namespace
