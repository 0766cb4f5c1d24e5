/*
 * Reads the [Sites] section into entries, edits them, writes them back and compares the whole file
 * byte by byte. The rule behind most cases is that a write changes only what the edit requires:
 * comments, spacing, unknown keys and other sections stay as they were. Keys belong to their site,
 * so they are renumbered or removed along with it. Entries with a problem must stop the write
 * before the file is touched, and a last test loads the written file through Preferences and
 * SiteCatalogue.
 */
#include "search/SitesSection.h"

#include "platform/core/IniFile.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include "core/CoreTestSupport.h"

#include <stdexcept>

namespace {
// Holds what a rewrite could easily lose: spaces around an equals sign, a key in lower case, keys
// that no entry field covers, a Site9 beyond NumSites, and a Site0.Name in another section.
const std::string handEdited =
    "; my dictionaries\n"
    "[Behavior]\n"
    "Zoom=110\n"
    "\n"
    "[Sites]\n"
    "; how many\n"
    "NumSites = 3\n"
    "Site0.Name=A\n"
    "Site0.URL=https://a.example/?q=*\n"
    "Site0.Note=mine\n"
    "Site1.Name=B\n"
    "Site1.URL=https://b.example/*\n"
    "Site1.Dark=yes\n"
    "Site1.Comment=old but good\n"
    "site2.name = C\n"
    "Site2.URL=https://c.example/?w=*\n"
    "Site2.ScriptName=\n"
    "Site9.Name=never read\n"
    "Unknown=1\n"
    "; end of the sites\n"
    "\n"
    "[Other]\n"
    "Site0.Name=not a site\n";

class SitesSectionTest : public testing::Test {
protected:
    // Opens the file anew on each call, so it shows what is on disk after a write and not an
    // earlier state.
    std::vector<SiteEntry> read()
    {
        const IniFile file(path_);
        return readSiteEntries(file, SiteCatalogue::maxSites);
    }
    std::string written(const std::vector<SiteEntry>& entries)
    {
        writeSiteEntries(path_, entries);
        return readBytes(path_);
    }
    // Sets nothing but name and URL, and a new site then gets just those two lines in the file.
    SiteEntry entry(const std::string& name, const std::string& url)
    {
        SiteEntry e;
        e.name = name;
        e.url = url;
        return e;
    }

    TempFolder folder_;
    // Initialised from folder_, which therefore has to be declared before it.
    std::string path_ = folder_.file("wordlark.ini");
};

TEST_F(SitesSectionTest, EditsOfAHandEditedFileKeepEveryOtherByte)
{
    // Builds the expected file from the original. Each pair replaces the first match in the text
    // that the earlier pairs left, so the order of the pairs counts.
    const auto replaced = [](std::string text, const std::vector<std::pair<std::string, std::string>>& changes) {
        for (const auto& [from, to] : changes) {
            const auto at = text.find(from);
            EXPECT_NE(std::string::npos, at) << from;
            // EXPECT_NE reports a failure but goes on, and replace() at npos would throw.
            if (at != std::string::npos)
                text.replace(at, from.size(), to);
        }
        return text;
    };
    using Edit = std::function<void(std::vector<SiteEntry>&)>;
    // Lines stay where they are and only their numbers change: after the swap "site2.name = C"
    // reads "site1.name = C", with its lower case and spaces intact. New keys go after the
    // section's last key, Unknown=1, and before its closing comment.
    const struct {
        const char* what;
        Edit edit;
        std::vector<std::pair<std::string, std::string>> changes; // of the file's text, in order
    } cases[] = {
        {"nothing changed", [](auto&) {}, {}},
        {"a site added at the end",
            [&](auto& sites) { sites.push_back(entry("D", "https://d.example/*")); },
            {{"NumSites = 3", "NumSites = 4"},
                {"Unknown=1\n", "Unknown=1\nSite3.Name=D\nSite3.URL=https://d.example/*\n"}}},
        {"the last site moved up",
            [](auto& sites) { std::swap(sites[1], sites[2]); },
            {{"Site1.Name=B\nSite1.URL=https://b.example/*\nSite1.Dark=yes\nSite1.Comment=old but good\nsite2.name = C\nSite2.URL",
                "Site2.Name=B\nSite2.URL=https://b.example/*\nSite2.Dark=yes\nSite2.Comment=old but good\nsite1.name = C\nSite1.URL"},
                {"Site2.ScriptName=", "Site1.ScriptName="}}},
        {"the first site removed, its own keys with it",
            [](auto& sites) { sites.erase(sites.begin()); },
            {{"NumSites = 3", "NumSites = 2"},
                {"Site0.Name=A\nSite0.URL=https://a.example/?q=*\nSite0.Note=mine\nSite1.Name=B\nSite1.URL=https://b.example/*\n"
                 "Site1.Dark=yes\nSite1.Comment=old but good\nsite2.name = C\nSite2.URL=https://c.example/?w=*\nSite2.ScriptName=\n",
                    "Site0.Name=B\nSite0.URL=https://b.example/*\nSite0.Dark=yes\nSite0.Comment=old but good\nsite1.name = C\n"
                    "Site1.URL=https://c.example/?w=*\nSite1.ScriptName=\n"}}},
        {"values changed and keys added and emptied",
            [](auto& sites) {
                // A key that has a line is changed in place, even the empty Site2.ScriptName.
                // Site1.Zoom has no line yet, so it is appended. Dark=yes stays as typed in the
                // cases that leave it alone and becomes 1 here.
                sites[1].url = "https://b.example/search?q=*";
                sites[1].dark = true;
                sites[1].zoom = "125";
                sites[0].name = "Ａ辞典";
                sites[2].scriptName = "scripts/c.js";
            },
            {{"Site0.Name=A", "Site0.Name=Ａ辞典"}, {"Site1.URL=https://b.example/*", "Site1.URL=https://b.example/search?q=*"},
                {"Site1.Dark=yes", "Site1.Dark=1"}, {"Site2.ScriptName=", "Site2.ScriptName=scripts/c.js"},
                {"Unknown=1\n", "Unknown=1\nSite1.Zoom=125\n"}}},
        {"a stray key of a number that becomes a site",
            [&](auto& sites) {
                // Sites 3 to 8 get two new lines each. Site9.Name already exists as a stray key,
                // so its value is replaced where it stands and only Site9.URL is added.
                for (int i = 3; i < 10; ++i)
                    sites.push_back(entry("S" + std::to_string(i), "https://s.example/*"));
            },
            {{"NumSites = 3", "NumSites = 10"}, {"Site9.Name=never read", "Site9.Name=S9"},
                {"Unknown=1\n",
                    "Unknown=1\nSite3.Name=S3\nSite3.URL=https://s.example/*\nSite4.Name=S4\nSite4.URL=https://s.example/*\n"
                    "Site5.Name=S5\nSite5.URL=https://s.example/*\nSite6.Name=S6\nSite6.URL=https://s.example/*\n"
                    "Site7.Name=S7\nSite7.URL=https://s.example/*\nSite8.Name=S8\nSite8.URL=https://s.example/*\n"
                    "Site9.URL=https://s.example/*\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path_, handEdited);
        std::vector<SiteEntry> sites = read();
        ASSERT_EQ(3u, sites.size());
        c.edit(sites);
        EXPECT_EQ(replaced(handEdited, c.changes), written(sites));
        EXPECT_EQ(sites.size(), read().size());
        // Reading back gives the edited entries, except that origin is now the new position: after
        // the swap C had origin 2 and reads back with 1.
        for (std::size_t i = 0; i < sites.size(); ++i) {
            SiteEntry expected = sites[i];
            expected.origin = static_cast<std::int32_t>(i);
            EXPECT_EQ(expected, read()[i]) << i;
        }
    }
}

TEST_F(SitesSectionTest, AFileWithoutTheSectionGetsItWithTheFilesLineEnds)
{
    // New lines end as the file's own do, and with LF in an empty file. A last line without an end
    // gets one first, and a blank line sets the new section off from earlier text. In the third
    // row the section exists, so its count is updated and no second header appears.
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        {"", "[Sites]\nNumSites=1\nSite0.Name=A\nSite0.URL=https://a.example/*\n"},
        {"[Behavior]\r\nZoom=90", "[Behavior]\r\nZoom=90\r\n\r\n[Sites]\r\nNumSites=1\r\nSite0.Name=A\r\nSite0.URL=https://a.example/*\r\n"},
        {"[Sites]\r\nNumSites=0", "[Sites]\r\nNumSites=1\r\nSite0.Name=A\r\nSite0.URL=https://a.example/*\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        writeBytes(path_, c.before);
        EXPECT_EQ(c.after, written({entry("A", "https://a.example/*")}));
    }
}

TEST_F(SitesSectionTest, AnEntryWithAProblemIsRefusedInJapaneseAndNothingIsWritten)
{
    const struct {
        std::string url;
        std::string encoding;
        std::string zoom;
        // A piece of the message that must appear, enough to tell which rule refused the entry.
        const char* says;
    } cases[] = {
        {"https://a.example/", "", "", "*"},
        {"ftp://a.example/*", "", "", "http://"},
        {"a.example/?q=*", "", "", "http://"},
        {"javascript:alert('*')", "", "", "http://"},
        {"https://a.example/*", "Klingon-8", "", "文字コード"},
        {"https://a.example/*", "", "20", "拡大率"},
        {"https://a.example/*", "", "1.5", "拡大率"},
        {"https://a.example/*\nSite0.URL=x", "", "", "改行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        writeBytes(path_, handEdited);
        std::vector<SiteEntry> sites = read();
        // Only the first entry is spoilt and the others stay valid, so one bad entry is enough to
        // refuse the whole list.
        sites[0].url = c.url;
        sites[0].encoding = c.encoding;
        sites[0].zoom = c.zoom;
        EXPECT_NE(std::string::npos, siteEntryProblem(sites[0]).find(c.says)) << siteEntryProblem(sites[0]);
        // The exception has to come before any writing, which the byte comparison after it
        // confirms.
        EXPECT_THROW(writeSiteEntries(path_, sites), std::invalid_argument);
        EXPECT_EQ(handEdited, readBytes(path_));
    }
    // An empty name, a numeric host and a port are no problem; an empty string means the entry is
    // accepted.
    EXPECT_EQ("", siteEntryProblem(entry("", "http://127.0.0.1:8080/?q=*")));
}

TEST_F(SitesSectionTest, TheStoreReadsTheWrittenSitesInTheirNewOrder)
{
    writeBytes(path_, handEdited);
    std::vector<SiteEntry> sites = read();
    std::swap(sites[0], sites[2]);
    // B's template has its asterisk in the path, so with this set ね is later expected as the two
    // escaped bytes A4 CD.
    sites[1].encoding = "EUC-JP";
    sites.push_back(entry("D", "https://d.example/?q=*"));
    writeSiteEntries(path_, sites);
    const Preferences preferences(path_);
    const SiteCatalogue catalogue(preferences.file(), preferences.scriptFolders());
    const SiteList& list = catalogue.sites();
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ("C", list[0].name());
    EXPECT_EQ("B", list[1].name());
    EXPECT_EQ(u"https://b.example/%A4%CD", list[1].queryURL("ね"));
    EXPECT_EQ("A", list[2].name());
    EXPECT_EQ(u"https://d.example/?q=x", list[3].queryURL("x"));
    // The zoom of 110 stands in [Behavior], so it shows that rewriting the sites left the other
    // settings readable.
    EXPECT_EQ(110, preferences.zoom());
}
}
