/*
 * Drives a web view to check that a site's style sheet, user agent and forced dark mode act on
 * that site's pages and leave another site's alone. Both page tests serve local pages, start the
 * window with two sites of which only the first has extra settings, then look up words and switch
 * tabs. Results are read back by script, or as snapshot pixels where only the painting changes.
 * The last test needs no window and feeds URL templates straight to the function that derives a
 * host pattern.
 */
#include "browser/SitePageSettings.h"

#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"
#include "support/PageSnapshot.h"

#include <glib.h>
#include <gtkmm/settings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
// A file beside the settings file, where site scripts and style sheets are found; removed at the end.
class FileBesideSettings {
public:
    FileBesideSettings(const std::string& name, const std::string& text)
        : path_(std::filesystem::path(SettingsFile::path()).parent_path() / name)
    {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the constructor returns.
        std::ofstream(path_) << text;
    }
    ~FileBesideSettings() { std::filesystem::remove(path_); }

private:
    std::filesystem::path path_;
};

class SitePageSettingsTest : public PageFixture {
protected:
    void TearDown() override
    {
        PageFixture::TearDown();
        // The preference belongs to the process-wide default settings object, so without this
        // reset a test that turned it on would leave a dark window to the tests after it.
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
    }
    std::string inPage(const std::string& expression) { return evaluateInPage(view(), expression); }
    void showTab(int index, const std::string& part)
    {
        form_->Pages->setSelectedIndex(index);
        form_->search();
        ASSERT_TRUE(waitForPage(part)) << pageUri();
    }
};

// Both documents use the id banner, so a style sheet that also reached frames would hide the inner
// one too. A srcdoc frame shares its parent's origin, which lets the test's scripts look inside
// it.
const char* const bannerPage = "<!doctype html><div id=banner>banner</div><iframe id=frame srcdoc='<div id=banner>in frame</div>'></iframe>";

TEST_F(SitePageSettingsTest, TheStyleSheetAndUserAgentOfASiteReachItsOwnPagesOnly)
{
    server_.serve("/a", bannerPage);
    server_.serve("/b", bannerPage);
    const FileBesideSettings style("test-site.css", "#banner { display: none; }\n");
    start({{"a", "/a?q=*"}, {"b", "/b?q=*"}}, "", "Site0.Style=test-site.css\nSite0.UserAgent=WordlarkTest/1.0 (dictionary)\n");
    const std::string bannerShown = "getComputedStyle(document.getElementById('banner')).display";
    const std::string frameBannerShown =
        "getComputedStyle(document.getElementById('frame').contentDocument.getElementById('banner')).display";

    lookUpAndWait("apple");
    ASSERT_TRUE(runUntil([&] { return inPage("document.getElementById('frame').contentDocument.readyState") == "complete"; }));
    EXPECT_EQ("none", inPage(bannerShown));
    EXPECT_EQ("block", inPage(frameBannerShown)) << "the top frame only";
    EXPECT_EQ("WordlarkTest/1.0 (dictionary)", inPage("navigator.userAgent"));

    showTab(1, "/b?q=apple");
    EXPECT_EQ("block", inPage(bannerShown));
    EXPECT_NE(std::string::npos, inPage("navigator.userAgent").find("AppleWebKit")) << inPage("navigator.userAgent");

    showTab(0, "/a?q=apple");
    EXPECT_EQ("none", inPage(bannerShown));
}

TEST_F(SitePageSettingsTest, ForcedDarkTurnsAWhitePageDarkWhileTheWindowIsDarkAndLeavesPicturesAlone)
{
    // A colour that the two turns of the filter give back exactly, without clipping in between.
    const std::string page = "<!doctype html><body style='margin:0'><p style='margin:0;height:60px'>text</p>"
        "<img id=picture style='display:block' src=\"data:image/svg+xml,<svg xmlns='http://www.w3.org/2000/svg' "
        "width='40' height='40'><rect width='40' height='40' fill='rgb(120,160,90)'/></svg>\">";
    server_.serve("/dark", page);
    server_.serve("/plain", page);
    start({{"dark", "/dark?q=*"}, {"plain", "/plain?q=*"}}, "", "Site0.Dark=1\n");
    const PageSnapshot::Colour white{255, 255, 255};
    const PageSnapshot::Colour picture{120, 160, 90};
    const auto near = [](PageSnapshot::Colour a, PageSnapshot::Colour b) {
        return std::abs(a.red - b.red) <= 3 && std::abs(a.green - b.green) <= 3 && std::abs(a.blue - b.blue) <= 3;
    };
    // The paragraph fills y 0 to 60, so (200, 30) hits blank background to the right of the short
    // text. The picture below it spans x 0 to 40 and y 60 to 100, so (20, 80) is its centre.
    const auto background = [&] { return PageSnapshot(view()).at(200, 30); };
    const auto pictureAt = [&] { return PageSnapshot(view()).at(20, 80); };

    lookUpAndWait("apple");
    ASSERT_TRUE(runUntil([&] { return inPage("document.getElementById('picture').complete") == "true"; }));
    EXPECT_EQ(white, background()) << "a light window shows the page as it is";

    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = true;
    EXPECT_TRUE(runUntil([&] { return background().lightness() < 40; })) << toString(background());
    EXPECT_TRUE(near(picture, pictureAt())) << toString(pictureAt());
    // This page starts loading with the window already dark, and its background is checked once,
    // without the polling used after the switch above.
    lookUpAndWait("pear");
    EXPECT_LT(background().lightness(), 40) << "from the document's start: " << toString(background());

    showTab(1, "/plain?q=pear");
    EXPECT_EQ(white, background()) << "a site without Dark=1";
    EXPECT_TRUE(near(picture, pictureAt())) << toString(pictureAt());
}

TEST(SitePageHost, TheStyleSheetsHoldForTheTemplatesHost)
{
    const struct {
        const char16_t* urlTemplate;
        const char* pattern;
    } cases[] = {
        {u"https://example.org/search?q=*", "https://example.org/*"},
        {u"http://127.0.0.1:8080/a?q=*", "http://127.0.0.1/*"},
        {u"https://*.wiktionary.org/wiki/x", "https://*.wiktionary.org/*"},
        {u"https://example.org", "https://example.org/*"},
        {u"https://en*.example.org/", ""},
        {u"*", ""},
        {u"ftp://example.org/*", ""},
        {u"https://user@example.org/*", ""},
        {u"https://例え.jp/*", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pattern, SitePageSettings::hostPatternOf(c.urlTemplate)) << c.pattern;
}
}
