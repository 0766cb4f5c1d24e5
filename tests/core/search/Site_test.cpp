/*
 * Checks how a Site turns its URL template and a word into an address, and how it loads its script
 * and style. The word replaces the first asterisk, and the part of the address where that asterisk
 * stands decides which characters are percent-encoded. With a character set of its own, a site
 * escapes the word's bytes in that set, or gives no URL when the set cannot hold the word. The
 * script and style tests write small files into temporary folders and compare the text that the
 * Site gives back.
 */
#include "search/Site.h"

#include "core/CoreTestSupport.h"

#include <algorithm>
#include <filesystem>

namespace {
// Makes UTF-16 printable in failure messages. The conversion returns null on text such as a lone
// surrogate, and a std::string must not be built from null, so a marker stands in. g_free accepts
// null, so both ways end alike.
std::string utf8(const std::u16string& text)
{
    gchar* converted = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()),
        static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    const std::string result = converted ? converted : "<not UTF-16>";
    g_free(converted);
    return result;
}

// With no script name the site needs no file, so the result depends on the template and the word
// alone.
Site siteWith(const char16_t* urlTemplate) { return Site(0, "site", urlTemplate, ""); }
}

// Each byte that belongs to no valid sequence gives its own U+FFFD. A three-byte character cut
// after E3 81 therefore gives two marks, and a following "A" is kept.
TEST(Widen, DecodesUtf8AndMarksEachInvalidByte)
{
    // Some literals are split, as in "\xE3\x81" "A", because a hex escape would otherwise take the
    // next letter as another digit.
    const struct {
        // A std::string with an explicit length, since one case holds a NUL that a plain char
        // pointer would end at.
        std::string narrow;
        std::u16string wide;
    } cases[] = {
        {"", u""},
        {"https://example.org/?q=*", u"https://example.org/?q=*"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"\xE8\xBE\x9E\xE6\x9B\xB8", u"辞書"},
        {"caf\xC3\xA9", u"café"},
        {"\xF0\x9F\x93\x96", u"\U0001F4D6"},            // outside the BMP: a surrogate pair
        {"\x82\xA0", u"\uFFFD\uFFFD"},                   // Shift JIS is not UTF-8
        {"\xE3\x81", u"\uFFFD\uFFFD"},                   // cut short at the end
        {"\xE3\x81" "A", u"\uFFFD\uFFFDA"},              // cut short before ASCII
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // an overlong "/"
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // an encoded surrogate
        {"\xFF" "x\x80", u"\uFFFDx\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.wide, widen(c.narrow)) << testing::PrintToString(c.narrow);
}

TEST(SiteQueryURL, ReplacesTheFirstAsteriskWithTheRawWord)
{
    // A template of "*" alone yields the word itself, so a typed address comes out whole. A
    // template with no asterisk ignores the word, and an empty one gives an empty URL.
    const struct {
        const char16_t* urlTemplate;
        std::string word;
        const char16_t* expected;
    } cases[] = {
        {u"https://example.org/search?q=*&lang=en", "apple", u"https://example.org/search?q=apple&lang=en"},
        {u"https://example.org/?q=*&x=1", "", u"https://example.org/?q=&x=1"},
        {u"https://example.org/*/*", "a", u"https://example.org/a/*"},
        {u"*", "https://example.net/", u"https://example.net/"},
        {u"*.example.org", "en", u"en.example.org"},
        {u"https://example.org/wiki/*", "Word", u"https://example.org/wiki/Word"},
        {u"https://example.org/?q=*", "\xE8\xBE\x9E\xE6\x9B\xB8", u"https://example.org/?q=辞書"},
        {u"https://example.org/?q=*", "\x82\xA0", u"https://example.org/?q=\uFFFD\uFFFD"},
        {u"https://例え.jp/*", "x", u"https://例え.jp/x"},
        {u"https://example.org/front-page", "ignored", u"https://example.org/front-page"},
        {u"", "word", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.urlTemplate) + " with " + c.word);
        const Site site = siteWith(c.urlTemplate);
        EXPECT_EQ(c.expected, site.queryURL(c.word));
        // Building an address leaves the template as it was, so one site can serve many words.
        EXPECT_EQ(c.urlTemplate, site.urlTemplate());
    }
}

// In the query #, &, %, + and ; are encoded; in the path #, %, / and ?; in the fragment only %.
// Each tab, CR or LF becomes one space, so "look\r\nup" has two. An escape already typed is not
// trusted as one: its % becomes %25.
TEST(SiteQueryURL, EncodesWhatWouldChangeTheAddressWhereTheWordStands)
{
    const struct {
        std::string word;
        // What the word must look like in the query; the two columns after it give the same word
        // in the path and in the fragment.
        const char16_t* query;
        const char16_t* path;
        const char16_t* fragment;
    } words[] = {
        {"C#", u"C%23", u"C%23", u"C#"},
        {"AT&T", u"AT%26T", u"AT&T", u"AT&T"},
        {"50%off", u"50%25off", u"50%25off", u"50%25off"},
        {"%E3%81%82", u"%25E3%2581%2582", u"%25E3%2581%2582", u"%25E3%2581%2582"},
        {"a+b;c=d", u"a%2Bb%3Bc=d", u"a+b;c=d", u"a+b;c=d"},
        {"a/b?c", u"a/b?c", u"a%2Fb%3Fc", u"a/b?c"},
        {"look\r\nup", u"look  up", u"look  up", u"look  up"},
        {"tab\there", u"tab here", u"tab here", u"tab here"},
        {"two words*", u"two words*", u"two words*", u"two words*"},
        {"\xE8\xBE\x9E\xE6\x9B\xB8", u"辞書", u"辞書", u"辞書"},
        {"", u"", u"", u""},
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.word);
        // Up to the end of the host the word is only widened and nothing is escaped, so "C#" stays
        // "C#" there.
        const std::u16string asItIs = widen(w.word);
        // The text after the word matters: a raw & or # in the word would split the query or cut
        // off lang=en.
        EXPECT_EQ(u"https://example.org/search?q=" + std::u16string(w.query) + u"&lang=en",
            siteWith(u"https://example.org/search?q=*&lang=en").queryURL(w.word));
        EXPECT_EQ(u"https://example.org/wiki/" + std::u16string(w.path) + u"?action=view",
            siteWith(u"https://example.org/wiki/*?action=view").queryURL(w.word));
        // The first # begins the fragment, so the word counts as fragment text even though
        // "/search/" looks like a path.
        EXPECT_EQ(u"https://example.org/?q=x#/search/" + std::u16string(w.fragment),
            siteWith(u"https://example.org/?q=x#/search/*").queryURL(w.word));
        EXPECT_EQ(asItIs, siteWith(u"*").queryURL(w.word));
        EXPECT_EQ(u"https://" + asItIs + u".example.org/", siteWith(u"https://*.example.org/").queryURL(w.word));
        EXPECT_EQ(asItIs + u".example.org", siteWith(u"*.example.org").queryURL(w.word));
    }
}

TEST(SiteQueryURL, ThePlaceOfTheAsteriskIsReadFromTheTemplate)
{
    const struct {
        const char16_t* urlTemplate;
        const char16_t* expected; // with the word "#&/%"
    } cases[] = {
        {u"https://example.org?q=*", u"https://example.org?q=%23%26/%25"},      // a query without a path
        {u"http://[::1]:8080/?q=*", u"http://[::1]:8080/?q=%23%26/%25"},
        {u"https://example.org/a?b=c#d?e=*", u"https://example.org/a?b=c#d?e=#&/%25"},
        {u"https://example.org/*?q=x", u"https://example.org/%23&%2F%25?q=x"},
        {u"example.org/?q=*", u"example.org/?q=%23%26/%25"},                    // no scheme
        {u"example.org/?u=http://x/&q=*", u"example.org/?u=http://x/&q=%23%26/%25"},
        {u"https://example.org:*/", u"https://example.org:#&/%/"},               // the port is before the host's end
        {u"https://user:*@example.org/", u"https://user:#&/%@example.org/"},
        {u"*/search?q=*", u"#&/%/search?q=*"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, siteWith(c.urlTemplate).queryURL("#&/%")) << utf8(c.urlTemplate);
}

// Characters outside ASCII are escaped byte by byte in the site's set, in whichever part they
// stand, while ASCII characters follow the rules of that part. So "a&b#c" in a path becomes
// "a&b%23c".
TEST(SiteQueryURL, AWordInTheSitesOwnCharacterSet)
{
    // named() gives an empty result for an unknown set, so these dereferences rely on the
    // conversion library knowing all three names.
    const WordEncoding shiftJis = *WordEncoding::named("Shift_JIS");
    const WordEncoding eucJp = *WordEncoding::named("EUC-JP");
    const WordEncoding latin1 = *WordEncoding::named("ISO-8859-1");
    const struct {
        std::string word;
        // Refers to the locals above, which outlive the table.
        const WordEncoding& encoding;
        const char16_t* query; // nullptr: the set cannot hold the word
        // Null in the same rows as the query: whether a set can hold a word does not depend on
        // where the word stands.
        const char16_t* path;
        const char16_t* fragment;
    } cases[] = {
        {"ねこ", shiftJis, u"%82%CB%82%B1", u"%82%CB%82%B1", u"%82%CB%82%B1"},
        {"ねこ", eucJp, u"%A4%CD%A4%B3", u"%A4%CD%A4%B3", u"%A4%CD%A4%B3"},
        {"ねこ", latin1, nullptr, nullptr, nullptr},
        {"café", latin1, u"caf%E9", u"caf%E9", u"caf%E9"},
        {"café", shiftJis, nullptr, nullptr, nullptr},
        {"表示", shiftJis, u"%95%5C%8E%A6", u"%95%5C%8E%A6", u"%95%5C%8E%A6"}, // its second byte is a backslash in ASCII
        {"a&b#c", shiftJis, u"a%26b%23c", u"a&b%23c", u"a&b#c"},
        {"50%/x", eucJp, u"50%25/x", u"50%25%2Fx", u"50%25/x"},
        {"猫\r\n犬", eucJp, u"%C7%AD  %B8%A4", u"%C7%AD  %B8%A4", u"%C7%AD  %B8%A4"},
        {"", shiftJis, u"", u"", u""},
        {"\x82\xA0", shiftJis, nullptr, nullptr, nullptr}, // bytes that are no UTF-8 word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word + " in " + c.encoding.name());
        const auto url = [&](const char16_t* urlTemplate) {
            return Site(0, "site", urlTemplate, "", {}, {c.encoding}).queryURL(c.word);
        };
        // A null word makes the whole expected result nullopt, not just the bare prefix, so a
        // half-built address would fail the comparison.
        const auto expected = [](const char16_t* prefix, const char16_t* word) {
            return word ? std::optional<URLString>(prefix + URLString(word)) : std::nullopt;
        };
        EXPECT_EQ(expected(u"https://example.org/?q=", c.query), url(u"https://example.org/?q=*"));
        EXPECT_EQ(expected(u"https://example.org/wiki/", c.path), url(u"https://example.org/wiki/*"));
        EXPECT_EQ(expected(u"https://example.org/#", c.fragment), url(u"https://example.org/#*"));
        // holds() must agree with queryURL: true exactly in the rows that give an address.
        EXPECT_EQ(c.query != nullptr, Site(0, "s", u"https://e.org/?q=*", "", {}, {c.encoding}).holds(c.word));
    }
    // Before the host the word stands as typed, in any set.
    EXPECT_EQ(u"https://ねこ.example/", Site(0, "s", u"https://*.example/", "", {}, {latin1}).queryURL("ねこ"));
}

// An empty name means UTF-8, and letter case does not matter. encode() returns the raw bytes, here
// 82 CB, and the percent signs are added later when the address is built. Two names joined by a
// line end are not a set.
TEST(WordEncoding, NamesGLibKnowsAndUtf8)
{
    EXPECT_TRUE(WordEncoding::named("")->isUtf8());
    EXPECT_TRUE(WordEncoding::named("utf-8")->isUtf8());
    EXPECT_EQ("EUC-JP", WordEncoding::named("EUC-JP")->name());
    EXPECT_EQ(std::string("\x82\xCB"), WordEncoding::named("shift_jis")->encode("ね"));
    EXPECT_FALSE(WordEncoding::named("No-Such-Set"));
    EXPECT_FALSE(WordEncoding::named("Shift_JIS\nEUC-JP"));
}

class SiteScriptTest : public testing::Test {
protected:
    // Script names are relative to the executable's folder.
    TempFolder folder_{exeDirectory()};

    // The Site is a temporary, so the script text is returned by value and outlives it.
    std::u16string scriptOf(const std::string& scriptName) { return Site(3, "name", u"*", scriptName).script(); }
    // Writes through the full path but names the script relative to the executable's folder. Every
    // call overwrites the same file and makes a new Site, so the text is read afresh.
    std::u16string scriptFromBytes(const std::string& bytes)
    {
        writeBytes(folder_.file("script.js"), bytes);
        return scriptOf(folder_.name() + "/script.js");
    }
};

TEST_F(SiteScriptTest, TextRulesAndDecoding)
{
    // Only a CR directly before an LF is dropped, so "\r\r\n" keeps its first CR. Byte 1A ends the
    // text and whatever follows it is lost, while a NUL is kept. The choice of decoding covers the
    // whole file: with one invalid byte even a leading byte-order mark stays, as three code units.
    const struct {
        std::string bytes;
        std::u16string script;
    } cases[] = {
        {"", u""},
        {"body.style.margin = 0;\n", u"body.style.margin = 0;\n"},
        {"a\r\nb\r\n", u"a\nb\n"},
        {"a\rb\r", u"a\rb\r"},
        {"a\r\r\nb", u"a\r\nb"},
        {"a\n\n\t  b  ", u"a\n\n\t  b  "},
        {"alert(1);\x1A", u"alert(1);"},
        {"a\x1A" "b\r\nc", u"a"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        // UTF-8, with or without a byte-order mark
        {"title = '\xE8\xBE\x9E\xE6\x9B\xB8';\r\n", u"title = '辞書';\n"},
        {"\xEF\xBB\xBF" "x = 1;", u"x = 1;"},
        {"x = '\xEF\xBB\xBF';", u"x = '\uFEFF';"},
        // not UTF-8: one code unit per byte
        {"a\xE3" "b", u"a\u00E3b"},
        {"s = '\x82\xA0';\r\n", u"s = '\u0082\u00A0';\n"},
        {"\xEF\xBB\xBF\x82\xA0", u"\u00EF\u00BB\u00BF\u0082\u00A0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.script, scriptFromBytes(c.bytes)) << testing::PrintToString(c.bytes);
}

// A missing file, a directory in place of a file and an empty name all end in an empty script
// without an exception, and the site can still build addresses.
TEST_F(SiteScriptTest, ScriptsThatCannotBeReadLeaveTheTextEmpty)
{
    std::filesystem::create_directory(folder_.file("folder.js"));
    EXPECT_EQ(u"", scriptOf(""));
    EXPECT_EQ(u"", scriptOf(folder_.name() + "/missing.js"));
    EXPECT_EQ(u"", scriptOf(folder_.name() + "/folder.js"));
    EXPECT_EQ(u"", scriptOf(folder_.name()));
    const Site site(0, "name", u"https://example.org/?q=*", folder_.name() + "/missing.js");
    EXPECT_EQ(u"https://example.org/?q=word", site.queryURL("word"));
}

TEST_F(SiteScriptTest, WindowsSeparatorsInTheNameAndCopiesOfTheSite)
{
    std::filesystem::create_directory(folder_.file("sub"));
    writeBytes(folder_.file("sub/s.js"), "scrollTo(0, 0);");
    // The backslashes in the name act as separators, so this reaches the file written as sub/s.js.
    const Site site(7, "\xE8\xBE\x9E\xE6\x9B\xB8", u"https://example.org/*", folder_.name() + "\\sub\\s.js");
    EXPECT_EQ(u"scrollTo(0, 0);", site.script());

    // Removed only after script() has been called once, so that the copy's text cannot come from
    // the disk.
    std::filesystem::remove(folder_.file("sub/s.js"));
    const Site copy = site; // the copy holds the text; the file is not read again
    EXPECT_EQ(7, copy.id());
    EXPECT_EQ("\xE8\xBE\x9E\xE6\x9B\xB8", copy.name());
    EXPECT_EQ(u"https://example.org/*", copy.urlTemplate());
    EXPECT_EQ(u"scrollTo(0, 0);", copy.script());
}

TEST(SiteScriptFolders, TheFirstFolderThatHoldsTheScriptWins)
{
    TempFolder settingsFolder;
    TempFolder samplesFolder;
    writeBytes(settingsFolder.file("mine.js"), "mine();");
    writeBytes(samplesFolder.file("mine.js"), "sample();");
    writeBytes(samplesFolder.file("shipped.js"), "shipped();");
    // The order is the search order. mine.js is in both folders and comes from the first;
    // shipped.js is only in the second and is found there.
    const std::vector<std::string> folders{settingsFolder.path(), samplesFolder.path()};
    EXPECT_EQ(u"mine();", Site(0, "a", u"*", "mine.js", folders).script());
    EXPECT_EQ(u"shipped();", Site(1, "b", u"*", "shipped.js", folders).script());
    EXPECT_EQ(u"", Site(2, "c", u"*", "missing.js", folders).script());
}

TEST(SiteStyle, FoundAsScriptsAreAndAMissingOneIsSaidOnce)
{
    TempFolder settingsFolder;
    TempFolder samplesFolder;
    writeBytes(settingsFolder.file("mine.css"), "\xEF\xBB\xBF#banner { display: none; }\r\n");
    writeBytes(samplesFolder.file("shipped.css"), "p { margin: 0; }");
    const std::vector<std::string> folders{settingsFolder.path(), samplesFolder.path()};
    // Sets the style name alone and leaves the script name empty, so nothing about a script can
    // get into the captured output. The id 4 shows up again in the expected message as
    // "Site4.Style".
    const auto styleOf = [&](const std::string& name) {
        SitePageKeys keys;
        keys.styleName = name;
        return Site(4, "a", u"*", "", folders, keys).style();
    };
    // Only one capture of stderr can be active in GoogleTest, so each is collected before the next
    // begins. This first one covers the quiet cases: two files found and no name given.
    testing::internal::CaptureStderr();
    // The same text rules as for scripts: the byte-order mark goes and CRLF becomes LF, but the
    // result stays in narrow characters.
    EXPECT_EQ("#banner { display: none; }\n", styleOf("mine.css"));
    EXPECT_EQ("p { margin: 0; }", styleOf("shipped.css"));
    EXPECT_EQ("", styleOf(""));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    testing::internal::CaptureStderr();
    EXPECT_EQ("", styleOf("missing.css"));
    const std::string said = testing::internal::GetCapturedStderr();
    // One line end means one line of message, so a missing style is reported a single time.
    EXPECT_EQ(1, std::count(said.begin(), said.end(), '\n')) << said;
    EXPECT_NE(std::string::npos, said.find("Site4.Style")) << said;
    EXPECT_NE(std::string::npos, said.find("missing.css")) << said;
}
