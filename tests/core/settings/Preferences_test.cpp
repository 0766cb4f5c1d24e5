/*
 * Runs the settings store against real INI files in a temporary folder and checks both what it
 * answers and the bytes it leaves on disk. Most cases write a file, construct a store on it and
 * compare the accessors with a table of expected values. A site catalogue is read from the same
 * file during construction, and its complaints about bad entries are caught from standard error.
 * Setter tests then compare the file's text, including the order of keys and the line ends. A
 * store answers from what it read at construction plus its own setters, so a later change to the
 * file needs a new store to be seen.
 */
#include "settings/Preferences.h"

#include "platform/core/IniFile.h"
#include "search/SiteCatalogue.h"

#include "core/CoreTestSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

namespace {
// The CRLF line ends matter, because setter tests expect added lines to use them too. The text
// ends inside [Sites], so a test can append another site key directly. Site1 has no ScriptName for
// that reason: the test of file order adds it.
const char* const catalogue =
    "; two sites\r\n"
    "[Sites]\r\n"
    "NumSites=2\r\n"
    "Site0.Name=\xE8\x8B\xB1\xE5\x92\x8C\r\n"
    "Site0.URL=https://example.org/search?q=*\r\n"
    "Site0.ScriptName=\r\n"
    "Site1.Name=Wiki\r\n"
    "Site1.URL=https://example.org/wiki/*\r\n"
    "\r\n";

// A store with the site catalogue read beside it from the same file, as the program has them.
class StoreWithSites : public Preferences {
public:
    // The base class is constructed before catalogue_, so file() is ready when the catalogue reads
    // from it. The parameter hides the accessor of the same name, hence this->, which passes on
    // the folders the store settled on and not the argument.
    explicit StoreWithSites(const std::string& path, const std::vector<std::string>& scriptFolders = {})
        : Preferences(path, scriptFolders), catalogue_(file(), this->scriptFolders())
    {
    }
    const SiteList* sites() const { return &catalogue_.sites(); }
    void setSiteZoom(std::int32_t siteId, int percent) { catalogue_.setSiteZoom(siteId, percent); }
    // A site's own zoom wins, and the store's general zoom is the fallback. With Zoom=90 and
    // Site0.Zoom=125, site 0 gives 125 and a site without a usable value gives 90.
    int zoomOf(const Site& site) const { return SiteCatalogue::zoomOf(site, zoom()); }

private:
    SiteCatalogue catalogue_;
};
}

class PreferencesTest : public testing::Test {
protected:
    TempFolder folder_;
    // Declared after folder_ because its initialiser uses it. This is just a path: no file exists
    // there until a test or a setter writes one.
    std::string path_ = folder_.file("wordlark.ini");
};

TEST_F(PreferencesTest, WithoutASettingsFileEverythingTakesItsDefaultAndNothingIsCreated)
{
    // Construction has to cope with a missing file and must not create it, which the last check of
    // this test confirms.
    const StoreWithSites preferences(path_);
    EXPECT_TRUE(preferences.readClipboard());
    EXPECT_TRUE(preferences.searchOnFocus());
    EXPECT_TRUE(preferences.searchOnDragEnter());
    EXPECT_TRUE(preferences.callScript());
    EXPECT_EQ(480, preferences.windowWidth());
    EXPECT_EQ(320, preferences.windowHeight());
    ASSERT_NE(nullptr, preferences.sites());
    EXPECT_TRUE(preferences.sites()->empty());
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(PreferencesTest, BehaviorValuesInTheirForms)
{
    // A flag is off only for the number 0: 2 and -1 count as on, and text such as "no", "off" or
    // nothing falls back to the default, which is on. Integers may be hexadecimal with 0x or $, so
    // 0x1F4 and $1F4 both give 500. 2147483648 is one more than a 32-bit integer holds and yields
    // the default 480, while $FFFFFFFF is taken as the bit pattern of -1. Negative sizes are kept
    // as they are, and the case of key names does not matter.
    const struct {
        const char* lines;
        bool flags[4];
        int width;
        int height;
    } cases[] = {
        {"ReadClipboard=0\nSearchOnFocus=0\nSearchOnDragEnter=0\nCallScript=0\nWindowWidth=800\nWindowHeight=600\n",
            {false, false, false, false}, 800, 600},
        {"ReadClipboard=2\nSearchOnFocus=-1\nSearchOnDragEnter=no\nCallScript=\nWindowWidth=0x1F4\nWindowHeight=$1F4\n",
            {true, true, true, true}, 500, 500},
        {"readclipboard = 0\nSEARCHONFOCUS=off\nWindowWidth=500px\nWindowHeight=-20\n", {false, true, true, true}, 480,
            -20},
        {"WindowWidth=2147483648\nWindowHeight=$FFFFFFFF\n", {true, true, true, true}, 480, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // The whole file is rewritten for each case, so keys from the row before cannot leak into
        // this one.
        writeBytes(path_, std::string("[Behavior]\n") + c.lines);
        const StoreWithSites preferences(path_);
        EXPECT_EQ(c.flags[0], preferences.readClipboard());
        EXPECT_EQ(c.flags[1], preferences.searchOnFocus());
        EXPECT_EQ(c.flags[2], preferences.searchOnDragEnter());
        EXPECT_EQ(c.flags[3], preferences.callScript());
        EXPECT_EQ(c.width, preferences.windowWidth());
        EXPECT_EQ(c.height, preferences.windowHeight());
    }
}

TEST_F(PreferencesTest, TheCatalogueInFileOrder)
{
    // The script's folder is made inside the executable's directory, because the store is given no
    // script folders here and the catalogue names the script by a relative path.
    TempFolder scripts(exeDirectory());
    writeBytes(scripts.file("wiki.js"), "document.title;\r\n");
    std::string text = catalogue;
    // The name is joined with a backslash, so this also shows that a Windows separator in
    // ScriptName still finds the file.
    text += "Site1.ScriptName=" + scripts.name() + "\\wiki.js\r\n";
    writeBytes(path_, text);

    const StoreWithSites preferences(path_);
    const SiteList& sites = *preferences.sites();
    ASSERT_EQ(2u, sites.size());
    EXPECT_EQ(0, sites[0].id());
    EXPECT_EQ("\xE8\x8B\xB1\xE5\x92\x8C", sites[0].name());
    EXPECT_EQ(u"https://example.org/search?q=*", sites[0].urlTemplate());
    EXPECT_EQ(u"", sites[0].script());
    EXPECT_EQ(1, sites[1].id());
    EXPECT_EQ("Wiki", sites[1].name());
    // The script was written with CRLF and comes back with a plain line feed.
    EXPECT_EQ(u"document.title;\n", sites[1].script());
    // Ids run from 0, so with two sites 2 is the first index outside the list.
    EXPECT_THROW(sites.at(2), std::out_of_range);
}

TEST_F(PreferencesTest, NumSitesDecidesHowManyEntriesAreRead)
{
    // Eleven sites take the numbering to Site10, which has to be read as a number of its own and
    // not mixed up with Site1.
    std::string eleven = "[Sites]\nNumSites=11\n";
    for (int n = 0; n < 11; ++n) {
        const std::string number = std::to_string(n);
        eleven += "Site" + number + ".Name=S" + number + "\nSite" + number + ".URL=https://" + number + ".example/*\n";
    }
    // The count comes from NumSites and not from the keys present. The first row announces two
    // sites but describes one and still gives two; the second describes two but announces one and
    // gives one. Zero, a negative number, a word and a missing NumSites all give an empty list.
    const struct {
        std::string text;
        std::size_t count;
    } cases[] = {
        {"[Sites]\nNumSites=2\nSite0.Name=A\nSite0.URL=a*\nSite0.ScriptName=\n", 2},
        {"[Sites]\nNumSites=1\nSite0.Name=A\nSite0.URL=a*\nSite1.Name=B\nSite1.URL=b*\n", 1},
        {"[Sites]\nNumSites=0\nSite0.Name=A\n", 0},
        {"[Sites]\nNumSites=-3\nSite0.Name=A\n", 0},
        {"[Sites]\nNumSites=two\nSite0.Name=A\n", 0},
        {"[Sites]\nSite0.Name=A\n", 0},
        {eleven, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes(path_, c.text);
        const StoreWithSites preferences(path_);
        const SiteList& sites = *preferences.sites();
        ASSERT_EQ(c.count, sites.size());
        for (std::size_t i = 0; i < sites.size(); ++i)
            EXPECT_EQ(static_cast<std::int32_t>(i), sites[i].id());
    }

    // Takes up the first row again to look at the announced site that has no keys: it stays in the
    // list with empty fields, so the ids after it would not shift.
    writeBytes(path_, cases[0].text);
    const StoreWithSites partial(path_);
    EXPECT_EQ("A", partial.sites()->at(0).name());
    EXPECT_EQ("", partial.sites()->at(1).name()); // numbered, but with no keys
    EXPECT_EQ(u"", partial.sites()->at(1).urlTemplate());

    writeBytes(path_, eleven);
    const StoreWithSites many(path_);
    EXPECT_EQ("S10", many.sites()->at(10).name());
    EXPECT_EQ(u"https://10.example/word", many.sites()->at(10).queryURL("word"));
}

TEST_F(PreferencesTest, ASiteAddressOfAnotherSchemeIsKeptAndNamedOnStandardError)
{
    const struct {
        const char* url;
        bool warned;
    } cases[] = {
        {"https://example.org/?q=*", false},
        {"HTTP://example.org/*", false},
        {"javascript:location='https://example.org/?'+document.cookie", true},
        {"about:blank", true},
        {"file:///etc/hostname?*", true},
        {"data:text/html,<b>*</b>", true},
        {"ghelp:*", true},
        {"example.org/*", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The address under test belongs to the second site, so the message has to carry the right
        // site number. The first site has an ordinary https address and should add nothing to the
        // output.
        writeBytes(path_, std::string("[Sites]\nNumSites=2\nSite0.Name=A\nSite0.URL=https://a.example/*\nSite1.Name=B\nSite1.URL=")
            + c.url + "\n");
        // The catalogue is read inside the constructor, so the capture has to begin before it. It
        // ends straight afterwards, which leaves out anything said by later calls.
        testing::internal::CaptureStderr();
        const StoreWithSites preferences(path_);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(2u, preferences.sites()->size());
        EXPECT_EQ("B", preferences.sites()->at(1).name());
        if (c.warned) {
            EXPECT_NE(std::string::npos, said.find("Site1.URL")) << said;
            // One line feed means one line of warning, so the same site is not reported twice.
            EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
        } else {
            EXPECT_EQ("", said);
        }
    }
}

TEST_F(PreferencesTest, AHugeNumSitesIsCutToTheLimitAndSaysSo)
{
    // The limit is 1000 sites, and exactly 1000 is accepted silently. The last row is the largest
    // 32-bit signed integer, which must be cut down before a list of that size is built.
    const struct {
        const char* numSites;
        std::size_t count;
        bool warned;
    } cases[] = {
        {"1000", 1000, false},
        {"1001", 1000, true},
        {"2147483647", 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numSites);
        // Ids start at 0, so Site999 is the last entry within the limit. Finding its name at the
        // back of the list shows that the cut keeps the full thousand.
        writeBytes(path_, std::string("[Sites]\nNumSites=") + c.numSites + "\nSite999.Name=Last\n");
        testing::internal::CaptureStderr();
        const StoreWithSites preferences(path_);
        const std::string said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(c.count, preferences.sites()->size());
        EXPECT_EQ("Last", preferences.sites()->back().name());
        if (c.warned) {
            // The warning has to name the file and the limit, so that the user knows where to look
            // and what was applied.
            EXPECT_NE(std::string::npos, said.find(path_)) << said;
            EXPECT_NE(std::string::npos, said.find("1000")) << said;
        } else {
            EXPECT_EQ("", said);
        }
    }
}

TEST_F(PreferencesTest, ASiteNamesTheCharacterSetOfItsWordsAndAnUnknownOneIsSaidOnce)
{
    // Site 0 has a known character set, site 1 an unknown one and site 2 none. The unknown one
    // should behave like none.
    writeBytes(path_, "[Sites]\nNumSites=3\nSite0.URL=https://a.example/?q=*\nSite0.Encoding=EUC-JP\n"
                      "Site1.URL=https://b.example/?q=*\nSite1.Encoding=Klingon-8\nSite2.URL=https://c.example/?q=*\n");
    testing::internal::CaptureStderr();
    const StoreWithSites preferences(path_);
    const std::string said = testing::internal::GetCapturedStderr();
    const SiteList& sites = *preferences.sites();
    // In EUC-JP this kana is the two bytes A4 CD, and they appear percent-encoded in the address.
    // The other two sites keep the character itself.
    EXPECT_EQ(u"https://a.example/?q=%A4%CD", sites.at(0).queryURL("ね"));
    EXPECT_EQ(u"https://b.example/?q=ね", sites.at(1).queryURL("ね"));
    EXPECT_EQ(u"https://c.example/?q=ね", sites.at(2).queryURL("ね"));
    // The capture ended before queryURL was called, so the single warning comes from reading the
    // catalogue and not from using the site.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find("Site1.Encoding")) << said;
    EXPECT_NE(std::string::npos, said.find("Klingon-8")) << said;
}

TEST_F(PreferencesTest, PageKeysOfASiteAndItsOwnZoomWrittenForItAlone)
{
    // Site 0 has good values, site 1 a zoom above the range, site 2 values that are not numbers,
    // and site 3 nothing. The trailing comment line marks where a new key for site 3 should go.
    writeBytes(path_, "[Behavior]\nZoom=90\n[Sites]\nNumSites=4\n"
                      "Site0.Zoom=125\nSite0.Dark=1\nSite0.UserAgent=Mozilla/5.0 (X11) Desk\n"
                      "Site1.Zoom=1000\n"
                      "Site2.Zoom=big\nSite2.Dark=yes\n"
                      "; no keys for site 3\n");
    StoreWithSites preferences(path_);
    const SiteList& sites = *preferences.sites();
    EXPECT_EQ(125, sites.at(0).zoom());
    EXPECT_TRUE(sites.at(0).forcedDark());
    EXPECT_EQ("Mozilla/5.0 (X11) Desk", sites.at(0).userAgent());
    EXPECT_EQ(300, sites.at(1).zoom()) << "brought into range";
    EXPECT_FALSE(sites.at(2).zoom()) << "not a whole number";
    // "yes" is not a number, so the flag keeps its default, which is off.
    EXPECT_FALSE(sites.at(2).forcedDark());
    EXPECT_EQ(90, preferences.zoomOf(sites.at(2)));
    EXPECT_EQ(125, preferences.zoomOf(sites.at(0)));

    // 40 lies below the smallest zoom of 50, so 50 is what ends up both in memory and in the file.
    preferences.setSiteZoom(3, 40);
    EXPECT_EQ(50, preferences.sites()->at(3).zoom());
    // A new key goes after the last key of its section and before the trailing comment, so text
    // the user wrote around it stays where it was.
    EXPECT_NE(std::string::npos, readBytes(path_).find("\nSite2.Dark=yes\nSite3.Zoom=50\n; no keys for site 3\n"));
    // Site0.Zoom exists already, so its value is replaced on the same line and the key after it
    // does not move.
    preferences.setSiteZoom(0, 150);
    EXPECT_EQ(150, preferences.zoomOf(preferences.sites()->at(0)));
    // The zoom of one site must not alter the general one.
    EXPECT_EQ(90, preferences.zoom());
    EXPECT_NE(std::string::npos, readBytes(path_).find("\nSite0.Zoom=150\nSite0.Dark=1\n"));
    // Four sites have the ids 0 to 3. A setter for any other id has to be ignored, or it would
    // leave keys in the file for a site that NumSites does not count.
    preferences.setSiteZoom(4, 150); // no such site
    preferences.setSiteZoom(-1, 150);
    EXPECT_EQ(std::string::npos, readBytes(path_).find("Site4")) << readBytes(path_);
}

TEST_F(PreferencesTest, SettersWriteTheirOwnKeyThrough)
{
    writeBytes(path_, catalogue);
    {
        StoreWithSites preferences(path_);
        // the settings dialog's OK, then closing the main window
        preferences.setReadClipboard(false);
        preferences.setSearchOnFocus(true);
        preferences.setSearchOnDragEnter(false);
        preferences.setCallScript(true);
        preferences.setWindowWidth(1024);
        preferences.setWindowHeight(-1);
        EXPECT_FALSE(preferences.readClipboard());
        EXPECT_FALSE(preferences.searchOnDragEnter());
        EXPECT_EQ(1024, preferences.windowWidth());
        EXPECT_EQ(-1, preferences.windowHeight());
    }
    // The new section is appended behind the untouched catalogue, after an empty line and with the
    // file's CRLF line ends. Its keys stand in the order in which they were first set, and flags
    // are written as 0 or 1.
    EXPECT_EQ(std::string(catalogue)
            + "\r\n[Behavior]\r\nReadClipboard=0\r\nSearchOnFocus=1\r\nSearchOnDragEnter=0\r\nCallScript=1\r\n"
              "WindowWidth=1024\r\nWindowHeight=-1\r\n",
        readBytes(path_));

    // A second store on the same path proves that the values written can be read back, the
    // negative height included, and that the two sites survived.
    StoreWithSites next(path_);
    EXPECT_FALSE(next.readClipboard());
    EXPECT_TRUE(next.searchOnFocus());
    EXPECT_FALSE(next.searchOnDragEnter());
    EXPECT_TRUE(next.callScript());
    EXPECT_EQ(1024, next.windowWidth());
    EXPECT_EQ(-1, next.windowHeight());
    EXPECT_EQ(2u, next.sites()->size());

    next.setWindowWidth(640); // replaces the value in place
    EXPECT_NE(std::string::npos, readBytes(path_).find("\r\nWindowWidth=640\r\nWindowHeight=-1\r\n"));
}

TEST_F(PreferencesTest, ZoomIsAnIntegerBroughtIntoRangeAndDoubleClickLookUpAFlagOffByDefault)
{
    // The range is 50 to 300 with a default of 100. Numbers outside it move to the nearer end, so
    // -5 gives 50 and 1000 gives 300, but "120%" is not a number and gives the default. $C8 is
    // hexadecimal for 200. "yes" leaves the double-click flag at its default, here off.
    const struct {
        const char* lines;
        int zoom;
        bool lookUpOnDoubleClick;
    } cases[] = {
        {"", 100, false},
        {"Zoom=150\nLookUpOnDoubleClick=1\n", 150, true},
        {"Zoom=$C8\nLookUpOnDoubleClick=yes\n", 200, false},
        {"Zoom=10\n", 50, false},
        {"Zoom=1000\n", 300, false},
        {"Zoom=-5\n", 50, false},
        {"Zoom=120%\n", 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        writeBytes(path_, std::string("[Behavior]\n") + c.lines);
        const StoreWithSites preferences(path_);
        EXPECT_EQ(c.zoom, preferences.zoom());
        EXPECT_EQ(c.lookUpOnDoubleClick, preferences.lookUpOnDoubleClick());
    }

    writeBytes(path_, catalogue);
    StoreWithSites preferences(path_);
    // The setter applies the same range as reading does, so 400 is stored as 300 in memory and on
    // disk. If the raw number were written, the file and the running program would disagree.
    preferences.setZoom(400);
    preferences.setLookUpOnDoubleClick(true);
    EXPECT_EQ(300, preferences.zoom());
    EXPECT_EQ(std::string(catalogue) + "\r\n[Behavior]\r\nZoom=300\r\nLookUpOnDoubleClick=1\r\n", readBytes(path_));
    preferences.setZoom(90);
    EXPECT_NE(std::string::npos, readBytes(path_).find("\r\nZoom=90\r\nLookUpOnDoubleClick=1\r\n"));
    preferences.setZoom(20);
    EXPECT_EQ(50, preferences.zoom());
    EXPECT_NE(std::string::npos, readBytes(path_).find("\r\nZoom=50\r\nLookUpOnDoubleClick=1\r\n"));
}

TEST_F(PreferencesTest, TheColourSchemeIsOneOfThreeNumbersAndAnyOtherFollowsTheDesktop)
{
    // 0 stands for following the desktop and is also the answer for numbers other than 1 and 2.
    // Unlike the zoom, a number that is too large is not moved to the nearest allowed one: 3 gives
    // 0 and not 2.
    const struct {
        const char* lines;
        int scheme;
    } cases[] = {
        {"", 0}, {"ColorScheme=1\n", 1}, {"ColorScheme=2\n", 2}, {"ColorScheme=3\n", 0}, {"ColorScheme=-1\n", 0},
        {"ColorScheme=dark\n", 0}, {"ColorScheme=$2\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        writeBytes(path_, std::string("[Behavior]\n") + c.lines);
        EXPECT_EQ(c.scheme, StoreWithSites(path_).colorScheme());
    }
    // The file still holds the last row of the table, ColorScheme=$2. Setting 2 therefore rewrites
    // the hexadecimal form in place as a plain decimal.
    StoreWithSites preferences(path_);
    preferences.setColorScheme(2);
    EXPECT_EQ("[Behavior]\nColorScheme=2\n", readBytes(path_));
    // An unknown scheme is turned into 0 before it is written, so 7 reaches neither memory nor the
    // file.
    preferences.setColorScheme(7);
    EXPECT_EQ(0, preferences.colorScheme());
    EXPECT_EQ("[Behavior]\nColorScheme=0\n", readBytes(path_));
}

TEST_F(PreferencesTest, TheFirstSettersCreateTheFileAndAHandEditMadeMeanwhileSurvives)
{
    // No file exists yet. The first setter creates it, with plain line feeds, as there are no line
    // ends to follow.
    StoreWithSites preferences(path_);
    preferences.setReadClipboard(true);
    preferences.setSearchOnFocus(false);
    preferences.setSearchOnDragEnter(true);
    preferences.setCallScript(false);
    EXPECT_EQ("[Behavior]\nReadClipboard=1\nSearchOnFocus=0\nSearchOnDragEnter=1\nCallScript=0\n", readBytes(path_));

    // The user adds a site by hand while the program runs; closing the window must not lose it.
    writeBytes(path_, readBytes(path_) + "\n[Sites]\nNumSites=1\nSite0.Name=New\nSite0.URL=https://new.example/*\n");
    // This store was constructed before the hand edit, so the setter has to start from the file's
    // present text. Writing back what was read at construction would drop the new site.
    preferences.setWindowWidth(500);
    preferences.setWindowHeight(400);
    // The window keys join the end of [Behavior], ahead of the empty line and the section added by
    // hand.
    EXPECT_EQ("[Behavior]\nReadClipboard=1\nSearchOnFocus=0\nSearchOnDragEnter=1\nCallScript=0\nWindowWidth=500\n"
              "WindowHeight=400\n\n[Sites]\nNumSites=1\nSite0.Name=New\nSite0.URL=https://new.example/*\n",
        readBytes(path_));
    EXPECT_TRUE(preferences.sites()->empty()); // read at the next start
    EXPECT_EQ(1u, StoreWithSites(path_).sites()->size());
}

TEST_F(PreferencesTest, AccessorsAnswerFromMemoryAfterConstruction)
{
    writeBytes(path_, "[Behavior]\nCallScript=0\nWindowWidth=700\n");
    const StoreWithSites preferences(path_);
    // The file changes after construction, and the store must go on giving the values it read
    // first.
    writeBytes(path_, "[Behavior]\nCallScript=1\nWindowWidth=900\n");
    EXPECT_FALSE(preferences.callScript());
    EXPECT_EQ(700, preferences.windowWidth());
}

TEST_F(PreferencesTest, AFailedSetterKeepsTheNewValueInMemoryAndTheOldOneInTheFile)
{
    const std::string before = std::string(catalogue) + "[Behavior]\r\nWindowWidth=500\r\n";
    writeBytes(path_, before);
    std::string message;
    // The limit set below applies to the whole process and, once the hard limit is lowered, an
    // ordinary process cannot raise it again. The write is therefore tried in a child. Its exit
    // code is 0 when the exception came and memory holds 999, 3 when memory does not, and 1 when
    // no exception was thrown.
    const int code = runInChild(
        [&](int out) {
            StoreWithSites preferences(path_);
            // Going over the file size limit raises SIGXFSZ, which by default ends the process.
            // With the signal ignored, the write fails with an error that the store can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Sixteen bytes is far less than the settings text needs, so writing it out cannot
            // succeed.
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                preferences.setWindowWidth(999);
            } catch (const EIniFileException& e) {
                writeToFd(out, e.what());
                return preferences.windowWidth() == 999 ? 0 : 3;
            }
            return 1;
        },
        &message);
    EXPECT_EQ(0, code);
    EXPECT_EQ(path_ + " に書き込めません\nファイルが大きすぎます", message);
    // The file must be byte for byte what it was: a failed save may not leave it cut short at the
    // limit.
    EXPECT_EQ(before, readBytes(path_));
    EXPECT_EQ(500, StoreWithSites(path_).windowWidth());
}

class PreferencesInstanceTest : public ExeSideSettings {};

TEST_F(PreferencesInstanceTest, TheProgramsStoreReadsTheFileBesideTheExecutableOnce)
{
    // The settings file takes the executable's name with the ending .ini and lies in the same
    // directory.
    EXPECT_EQ(exeDirectory() + "/core_tests.ini", settingsPath());
    writeSettings("[Behavior]\nWindowWidth=600\n[Sites]\nNumSites=1\nSite0.Name=One\nSite0.URL=https://example.org/*\n");
    std::unique_ptr<Preferences> store = Preferences::forThisProgram();
    EXPECT_EQ(settingsPath(), store->fileName());
    EXPECT_EQ(600, store->windowWidth());
    ASSERT_EQ(1u, SiteCatalogue(store->file(), store->scriptFolders()).sites().size());

    // The store already open keeps 600; calling forThisProgram again reads the file afresh and
    // gives 700. The rewritten file has no [Sites], so a catalogue read from the new store is
    // empty.
    writeSettings("[Behavior]\nWindowWidth=700\n");
    EXPECT_EQ(600, store->windowWidth());
    store = Preferences::forThisProgram();
    EXPECT_EQ(700, store->windowWidth());
    EXPECT_TRUE(SiteCatalogue(store->file(), {}).sites().empty());
}

// The catalogue shipped with the program: every entry complete, every template with a place for the word, every
// script it names present.
TEST(SampleCatalogue, ReadsCompletely)
{
    // The two parts are joined without a separator, so WORDLARK_SOURCE_DIR has to end in a slash.
    const std::string samples = std::string(WORDLARK_SOURCE_DIR) + "samples/";
    const StoreWithSites preferences(samples + "wordlark.ini");
    EXPECT_TRUE(preferences.readClipboard() && preferences.searchOnFocus() && preferences.searchOnDragEnter()
        && preferences.callScript());
    const SiteList& sites = *preferences.sites();
    ASSERT_GE(sites.size(), 5u);
    // The file is also read directly, because a site gives the text of its script and not the file
    // name needed for the check below.
    const IniFile ini(samples + "wordlark.ini");
    for (const Site& site : sites) {
        SCOPED_TRACE(site.name());
        EXPECT_FALSE(site.name().empty());
        EXPECT_EQ(0u, site.urlTemplate().find(u"https://"));
        EXPECT_NE(URLString::npos, site.urlTemplate().find(u'*'));
        const std::string scriptName
            = ini.ReadString("Sites", "Site" + std::to_string(site.id()) + ".ScriptName", "");
        if (!scriptName.empty()) {
            EXPECT_TRUE(std::filesystem::is_regular_file(samples + scriptName)) << scriptName;
        }
    }
    // NumSites must match the list, and there must be no address under the next number. Adding a
    // site to the sample without raising NumSites would otherwise leave it out silently.
    EXPECT_EQ(sites.size(), static_cast<std::size_t>(ini.ReadInteger("Sites", "NumSites", 0)));
    EXPECT_EQ("", ini.ReadString("Sites", "Site" + std::to_string(sites.size()) + ".URL", ""));
}

TEST_F(PreferencesTest, TheHistoryIsKeptByDefaultWithinTwoHundredMiBOfOfflineCopies)
{
    // 0 is a valid size and is kept. A negative size becomes 0, while text that is not a number
    // gives the default of 200.
    const struct {
        const char* lines;
        bool keepHistory;
        int offlinePagesMiB;
    } cases[] = {
        {"", true, 200},
        {"KeepHistory=0\nOfflinePagesMiB=50\n", false, 50},
        {"KeepHistory=1\nOfflinePagesMiB=0\n", true, 0},
        {"OfflinePagesMiB=-3\n", true, 0},
        {"OfflinePagesMiB=lots\n", true, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        writeBytes(path_, std::string("[Behavior]\n") + c.lines);
        // The plain store is enough here, as no site is looked at.
        const Preferences preferences(path_);
        EXPECT_EQ(c.keepHistory, preferences.keepHistory());
        EXPECT_EQ(c.offlinePagesMiB, preferences.offlinePagesMiB());
    }

    writeBytes(path_, catalogue);
    Preferences preferences(path_);
    preferences.setKeepHistory(false);
    EXPECT_FALSE(preferences.keepHistory());
    EXPECT_EQ(std::string(catalogue) + "\r\n[Behavior]\r\nKeepHistory=0\r\n", readBytes(path_));
}
