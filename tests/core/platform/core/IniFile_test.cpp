/*
 * Exercises IniFile against real files in a temporary folder, checking both the values it reads
 * and the exact bytes it leaves after a write. A typical test writes raw bytes, lets an IniFile
 * read or change them, then compares the file with hand-made text and often reads it back through
 * a fresh object. The fixtures supply the folder and the settings path, while tables of cases feed
 * loops whose traces name the failing case. Later tests provoke refused, failing and competing
 * writes; where permissions, limits or concurrency matter, the writing runs in child processes
 * that report through exit codes and pipes.
 */
#include "platform/core/IniFile.h"

#include "core/CoreTestSupport.h"

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
constexpr std::int32_t unread = 12345; // the default, so a value that does not read shows as this

// The text goes into the file unchanged after "=", so blanks, signs and prefixes reach the parser
// as a user would have typed them.
struct IntegerCase {
    const char* text;
    std::int32_t expected;
};

// Decimal text must fit a signed 32-bit integer: 2147483647 reads, 2147483648 gives the default.
// Hexadecimal text may use the full 32 bits and wraps to signed, so $FFFFFFFF is -1 and $80000000
// is INT_MIN. The limit is on the value and not the digit count: $000000001 has nine digits and
// reads as 1, while $100000000 needs a 33rd bit and does not read. Trailing text spoils the whole
// value, so "500px" is not 500.
const IntegerCase integerCases[] = {
    {"500", 500},
    {"0", 0},
    {"007", 7},
    {"+500", 500},
    {"-500", -500},
    {"  -7", -7},
    {"2147483647", INT_MAX},
    {"-2147483648", INT_MIN},
    {"2147483648", unread},
    {"-2147483649", unread},
    {"99999999999999999999", unread},
    {"0x1F4", 500},
    {"0X1f4", 500},
    {"$1F4", 500},
    {"x1F4", 500},
    {"X1F4", 500},
    {"-$10", -16},
    {"-0x10", -16},
    {"$FFFFFFFF", -1},
    {"0xFFFFFFFF", -1},
    {"$80000000", INT_MIN},
    {"$000000001", 1},
    {"$100000000", unread},
    {"$", unread},
    {"0x", unread},
    {"-", unread},
    {"+", unread},
    {"--1", unread},
    {"500px", unread},
    {"1 2", unread},
    {"1.5", unread},
    {"$G", unread},
    {"ten", unread},
    {"", unread},
};

// Two expectations are needed because a text that is no integer follows whatever default the
// caller passes. Only by reading with both defaults can that be told from a real true or false.
struct FlagCase {
    const char* text;
    bool whenDefaultOn;
    bool whenDefaultOff;
};

// Words such as "yes" and "off" are not integers, so they give the default: "off" reads as true
// when the default is true.
const FlagCase flagCases[] = {
    {"1", true, true},
    {"0", false, false},
    {"2", true, true},
    {"-1", true, true},
    {"$0", false, false},
    {"0x10", true, true},
    {"no", true, false},
    {"yes", true, false},
    {"true", true, false},
    {"off", true, false},
    {"", true, false},
};

// Written by hand: comments, CR LF, odd spacing and letter case, a key before any section, repeated names.
const std::string handWritten =
    "; Wordlark settings\r\n"
    "stray=outside any section\r\n"
    "\r\n"
    "[Behavior]\r\n"
    "  ReadClipboard   =   0  \r\n"
    "; comment = not a key\r\n"
    "windowwidth=640\r\n"
    "quoted = \"  spaced  \"\r\n"
    "single='x'\r\n"
    "ReadClipboard=1\r\n"
    "no equals sign\r\n"
    "\r\n"
    "[ Sites ]\r\n"
    "NumSites=1\r\n"
    "Site0.URL=https://example.org/?q=*&x=a=b ; not a comment\r\n"
    "\r\n"
    "[behavior]\r\n"
    "WindowHeight=999\r\n";
}

// Gives each test its own folder and a settings path in it. The path is only a name at first: the
// file does not exist until a test writes it. folder_ must stay declared before path_, because
// members are initialised in declaration order and path_ is built from folder_.
class IniFileTest : public testing::Test {
protected:
    TempFolder folder_;
    std::string path_ = folder_.file("settings.ini");
};

TEST_F(IniFileTest, IntegerFormsReadByTheRuleAndOthersGiveTheDefault)
{
    std::string text = "[Numbers]\n";
    // Keys are numbered by table index, N0, N1 and so on, since the texts themselves would not do
    // as names. Writer and reader loops must build the names the same way.
    for (std::size_t i = 0; i < std::size(integerCases); ++i)
        text += "N" + std::to_string(i) + "=" + integerCases[i].text + "\n";
    writeBytes(path_, text);
    const IniFile ini(path_);
    for (std::size_t i = 0; i < std::size(integerCases); ++i) {
        SCOPED_TRACE(integerCases[i].text);
        EXPECT_EQ(integerCases[i].expected, ini.ReadInteger("Numbers", "N" + std::to_string(i), unread));
    }
    // N0 exists, but only under [Numbers], so the second check shows that a key is not found
    // through another section.
    EXPECT_EQ(unread, ini.ReadInteger("Numbers", "Missing", unread));
    EXPECT_EQ(unread, ini.ReadInteger("Missing", "N0", unread));
}

TEST_F(IniFileTest, FlagsAreIntegersComparedWithZero)
{
    std::string text = "[Flags]\n";
    for (std::size_t i = 0; i < std::size(flagCases); ++i)
        text += "F" + std::to_string(i) + "=" + flagCases[i].text + "\n";
    writeBytes(path_, text);
    const IniFile ini(path_);
    for (std::size_t i = 0; i < std::size(flagCases); ++i) {
        SCOPED_TRACE(flagCases[i].text);
        // For "no" these two reads give true and then false, whereas "0" gives false both times.
        EXPECT_EQ(flagCases[i].whenDefaultOn, ini.ReadBool("Flags", "F" + std::to_string(i), true));
        EXPECT_EQ(flagCases[i].whenDefaultOff, ini.ReadBool("Flags", "F" + std::to_string(i), false));
    }
}

// Section and key names match without regard to letter case, and the blanks inside "[ Sites ]" do
// not count. One pair of quotes around a value is dropped and the blanks inside it are kept. A ";"
// opens a comment only at the start of a line, so the one in the URL belongs to the value.
TEST_F(IniFileTest, TextRulesOfAHandWrittenFile)
{
    writeBytes(path_, handWritten);
    const IniFile ini(path_);
    EXPECT_EQ("0", ini.ReadString("Behavior", "ReadClipboard", "?")); // the first of a repeated key
    EXPECT_EQ("640", ini.ReadString("BEHAVIOR", "WindowWidth", "?"));
    EXPECT_EQ("  spaced  ", ini.ReadString("Behavior", "Quoted", "?"));
    EXPECT_EQ("x", ini.ReadString("Behavior", "single", "?"));
    EXPECT_EQ("https://example.org/?q=*&x=a=b ; not a comment", ini.ReadString("sites", "site0.url", "?"));
    EXPECT_EQ(1, ini.ReadInteger("Sites", "NumSites", 0));
    EXPECT_EQ("?", ini.ReadString("Behavior", "; comment", "?"));
    EXPECT_EQ("?", ini.ReadString("Behavior", "no equals sign", "?"));
    // An empty section name does not reach the keys that stand before the first header.
    EXPECT_EQ("?", ini.ReadString("", "stray", "?"));
    EXPECT_EQ("?", ini.ReadString("Behavior", "WindowHeight", "?")); // only in the repeated section
}

// UTF-8 text is cut at the end of the last character that fits whole; narrow text (Shift JIS) byte-wise.
TEST_F(IniFileTest, LongValuesAreCutTo2047BytesAtACharactersEnd)
{
    // The test sees count before it is decremented, so a count of 0 gives an empty text and the
    // unsigned wrap that follows is never used.
    const auto times = [](const std::string& piece, std::size_t count) {
        std::string text;
        while (count-- > 0)
            text += piece;
        return text;
    };
    const std::string nichi = "\xE6\x97\xA5"; // 日
    // The numbers follow from the 2047-byte limit. 682 three-byte characters take 2046 bytes, and
    // a 683rd would need 2049. With "a" in front, 682 of them end exactly at 2047; with "ab" in
    // front they would end at 2048, so only 681 stay. Shift JIS is not valid UTF-8 and is cut at
    // the byte: 1023 pairs make 2046 bytes, and the lone \x93 is the 2047th.
    const struct {
        const char* name;
        std::string value;
        std::string read;
    } cases[] = {
        {"ASCII", std::string(3000, 'v'), std::string(2047, 'v')},
        {"exactly the limit", std::string(2047, 'v'), std::string(2047, 'v')},
        {"683 three-byte characters", times(nichi, 683), times(nichi, 682)},
        {"a character ending at the limit", "a" + times(nichi, 700), "a" + times(nichi, 682)},
        {"a character one byte past it", "ab" + times(nichi, 700), "ab" + times(nichi, 681)},
        {"a four-byte character", std::string(2045, 'a') + "\xF0\x9F\x93\x96", std::string(2045, 'a')},
        {"Shift JIS", times("\x93\xFA", 1500), times("\x93\xFA", 1023) + "\x93"},
    };
    std::string text = "[S]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text += "V" + std::to_string(i) + "=" + cases[i].value + "\n";
    writeBytes(path_, text);
    const IniFile ini(path_);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(cases[i].read, ini.ReadString("S", "V" + std::to_string(i), ""));
    }
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreated)
{
    const IniFile ini(path_);
    EXPECT_EQ("default", ini.ReadString("Behavior", "Key", "default"));
    EXPECT_TRUE(ini.ReadBool("Behavior", "Key", true));
    // Checked after the reads, so neither opening nor reading may create the file.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, ByteOrderMarkBeforeTheFirstSectionIsIgnored)
{
    writeBytes(path_, "\xEF\xBB\xBF[Behavior]\nCallScript=0\n");
    // If the mark were taken as part of the header line, [Behavior] would not be found and the
    // default, true, would come back.
    EXPECT_FALSE(IniFile(path_).ReadBool("Behavior", "CallScript", true));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnKeyAndKeepEveryOtherByte)
{
    // The expected text is the whole file, so a byte changed anywhere else fails the case too.
    struct WriteCase {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // Expected texts are cut from handWritten around a landmark. "=   0" is five characters long,
    // hence the + 5 that skips the old value. In the URL case the cut runs to the end of the line,
    // because "; not a comment" is part of the value being replaced.
    const WriteCase cases[] = {
        // in place: spacing around the value and the line end stay
        {"behavior", "READCLIPBOARD", "1",
            handWritten.substr(0, handWritten.find("=   0")) + "=   1" + handWritten.substr(handWritten.find("=   0") + 5)},
        // a new key goes after the last key of the first such section, with the file's line end
        {"Behavior", "CallScript", "0",
            handWritten.substr(0, handWritten.find("no equals")) + "CallScript=0\r\n" + handWritten.substr(handWritten.find("no equals"))},
        // a new section goes at the end
        {"New", "Key", "v", handWritten + "\r\n[New]\r\nKey=v\r\n"},
        // the value after "=" is replaced, however many "=" follow
        {"Sites", "Site0.URL", "https://example.net/*",
            handWritten.substr(0, handWritten.find("https://")) + "https://example.net/*" + handWritten.substr(handWritten.find("\r\n\r\n[behavior]"))},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case starts from the untouched text, so the cases do not depend on their order.
        writeBytes(path_, handWritten);
        IniFile ini(path_);
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(c.expected, readBytes(path_));
        // The object that wrote must answer with its new value, and so must a fresh one that knows
        // only the file.
        EXPECT_EQ(c.value, ini.ReadString(c.section, c.key, "?"));
        EXPECT_EQ(c.value, IniFile(path_).ReadString(c.section, c.key, "?"));
    }
}

TEST_F(IniFileTest, WritesIntoFilesWithoutAFinalLineEndOrWithEmptyValues)
{
    struct Case {
        std::string before;
        std::string after;
    };
    // A key added to a last line without a line end gets a separator before it but no end after
    // it, so the file still has none. A new section does end its last line, and a blank line
    // separates it from text before it. Under a header without keys the new key goes straight
    // below the header, ahead of blank lines and comments. For "Key =  " the value goes right
    // after "=" and the two blanks stay behind it.
    const Case cases[] = {
        {"", "[Behavior]\nKey=7\n"},
        {"[Behavior]", "[Behavior]\nKey=7"},
        {"[Behavior]\nOther=1", "[Behavior]\nOther=1\nKey=7"},
        {"[Behavior]\nKey=", "[Behavior]\nKey=7"},
        {"[Behavior]\nKey =  \n", "[Behavior]\nKey =7  \n"},
        {"[Other]\nA=1", "[Other]\nA=1\n\n[Behavior]\nKey=7\n"},
        {"[Other]\r\nA=1\r\n", "[Other]\r\nA=1\r\n\r\n[Behavior]\r\nKey=7\r\n"},
        {"[Behavior]\n\n; trailing comment\n[Next]\n", "[Behavior]\nKey=7\n\n; trailing comment\n[Next]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        writeBytes(path_, c.before);
        IniFile(path_).WriteInteger("Behavior", "Key", 7);
        EXPECT_EQ(c.after, readBytes(path_));
    }
}

namespace {
// The text in UTF-16 with its byte-order mark, as a Windows editor saves "Unicode".
std::string utf16WithMark(const std::string& utf8, const char* encoding)
{
    gsize written = 0;
    gchar* converted = g_convert(utf8.data(), static_cast<gssize>(utf8.size()), encoding, "UTF-8", nullptr, &written,
        nullptr);
    EXPECT_NE(nullptr, converted);
    // The length has to be passed: ASCII characters hold a zero byte in UTF-16, so a copy that
    // stops at the first zero would end after at most one byte.
    const std::string bytes(converted ? converted : "", written);
    g_free(converted);
    // g_convert puts no mark in front when the byte order is named in the encoding, so it is added
    // here: FF FE for little-endian, FE FF for big-endian.
    return (std::string(encoding) == "UTF-16LE" ? "\xFF\xFE" : "\xFE\xFF") + bytes;
}
}

// Every shape a settings file comes in takes a new key and a changed one, keeps every other byte and reads back.
TEST_F(IniFileTest, EveryShapeOfFileTakesAWriteAndKeepsEveryOtherByte)
{
    // The texts are held as UTF-8 and encoded only when written or compared, which lets the UTF-16
    // shapes share the strings of the CR LF shape.
    struct Shape {
        const char* name;
        std::string text;
        std::string withNewKey;      // after WindowWidth=800
        std::string withChangedKey;  // after CallScript=1; empty where the file has no keys
        const char* encoding = nullptr; // the text's bytes as they are
    };
    // Japanese and a character beyond 16 bits, so that UTF-16 has surrogate pairs to keep.
    const std::string windows = "; \xE8\xA8\xAD\xE5\xAE\x9A \xF0\x9F\x93\x96\r\n[Behavior]\r\nReadClipboard=1\r\nCallScript=0\r\n";
    const std::string windowsChanged = "; \xE8\xA8\xAD\xE5\xAE\x9A \xF0\x9F\x93\x96\r\n[Behavior]\r\nReadClipboard=1\r\nCallScript=1\r\n";
    // A lone CR counts as a line end here. In the first shape it closes the last line, so the new
    // key follows it directly, yet the new line itself ends in CR LF like the file's other lines.
    // With CR only, the new line ends in CR.
    const Shape shapes[] = {
        {"lone CR after the last line", "[Behavior]\r\nReadClipboard=1\r\nCallScript=0\r",
            "[Behavior]\r\nReadClipboard=1\r\nCallScript=0\rWindowWidth=800\r\n",
            "[Behavior]\r\nReadClipboard=1\r\nCallScript=1\r"},
        {"CR only", "[Behavior]\rReadClipboard=1\rCallScript=0\r", "[Behavior]\rReadClipboard=1\rCallScript=0\rWindowWidth=800\r",
            "[Behavior]\rReadClipboard=1\rCallScript=1\r"},
        {"a header ending in CR", "[Behavior]\r", "[Behavior]\rWindowWidth=800\r", ""},
        {"LF", "[Behavior]\nReadClipboard=1\nCallScript=0\n", "[Behavior]\nReadClipboard=1\nCallScript=0\nWindowWidth=800\n",
            "[Behavior]\nReadClipboard=1\nCallScript=1\n"},
        {"CR LF", windows, windows + "WindowWidth=800\r\n", windowsChanged},
        {"no line end", "[Behavior]\nReadClipboard=1\nCallScript=0", "[Behavior]\nReadClipboard=1\nCallScript=0\nWindowWidth=800",
            "[Behavior]\nReadClipboard=1\nCallScript=1"},
        {"UTF-16 LE", windows, windows + "WindowWidth=800\r\n", windowsChanged, "UTF-16LE"},
        {"UTF-16 BE", windows, windows + "WindowWidth=800\r\n", windowsChanged, "UTF-16BE"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Used for the input and for the expected result alike, so the comparison covers the mark
        // and each encoded byte.
        const auto bytes = [&](const std::string& text) {
            return shape.encoding ? utf16WithMark(text, shape.encoding) : text;
        };
        const bool hasKeys = !shape.withChangedKey.empty();
        // Opens the file afresh, so it sees what was stored and not what the writer remembers.
        // hasKeys keeps the header-only shape from being asked for keys it never had.
        const auto readsBack = [&](bool callScript, std::int32_t windowWidth) {
            const IniFile ini(path_);
            EXPECT_EQ(windowWidth, ini.ReadInteger("Behavior", "WindowWidth", unread));
            if (hasKeys) {
                EXPECT_TRUE(ini.ReadBool("Behavior", "ReadClipboard", false));
                // The default is the opposite of the expected value, so a key that cannot be found
                // fails the check instead of passing by luck.
                EXPECT_EQ(callScript, ini.ReadBool("Behavior", "CallScript", !callScript));
            }
        };
        writeBytes(path_, bytes(shape.text));
        // Shows that the shape is understood before the write; without this a later failure could
        // be blamed on the wrong step.
        readsBack(false, unread);
        IniFile(path_).WriteInteger("Behavior", "WindowWidth", 800);
        EXPECT_EQ(bytes(shape.withNewKey), readBytes(path_));
        readsBack(false, 800);
        if (!hasKeys)
            continue;
        // Starts again from the original text, so this write is the only change. That is why
        // WindowWidth is expected to be unread afterwards.
        writeBytes(path_, bytes(shape.text));
        IniFile(path_).WriteBool("Behavior", "CallScript", true);
        EXPECT_EQ(bytes(shape.withChangedKey), readBytes(path_));
        readsBack(true, unread);
    }
}

// Not a regular file, or text that does not decode: the defaults, one line on stderr, and a write refused with why.
TEST_F(IniFileTest, AFileThatCannotBeReadGivesTheDefaultsAndRefusesWrites)
{
    // make puts the obstacle at the path, and cause is the reason expected both in the line on
    // stderr and in the exception.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* cause;
    };
    // The explicit length is needed because the bytes contain zeros, at which a plain C string
    // would end. The nine 16-bit units are the mark, "[B]", a line end, "A=", the surrogate D800
    // and a line end, which makes 18 bytes.
    const std::string brokenUtf16 = std::string("\xFF\xFE[\0B\0]\0\n\0A\0=\0\x00\xD8\n\0", 18); // a lone surrogate
    const Case cases[] = {
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644)); },
            "通常のファイルではありません"},
        {"a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
            "通常のファイルではありません"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
            "通常のファイルではありません"},
        {"broken UTF-16", [&](const std::string& path) { writeBytes(path, brokenUtf16); },
            "UTF-16 として読めない文字があります"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(path_);
        // symlink_status looks at the link itself; following it would report the device behind it.
        const std::filesystem::file_status made = std::filesystem::symlink_status(path_);
        ::alarm(20); // a read that blocks ends the test instead of hanging it
        // Capturing starts before the object exists, because the message may come at construction
        // or at the first read. The exact comparison below then proves that two reads print one
        // line between them.
        testing::internal::CaptureStderr();
        IniFile ini(path_);
        EXPECT_TRUE(ini.ReadBool("B", "A", true));
        EXPECT_EQ(unread, ini.ReadInteger("B", "A", unread));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(path_ + " を読み込めません: " + c.cause + "。既定の値を使います\n", said);
        try {
            ini.WriteInteger("B", "A", 1);
            // A non-fatal failure, so the alarm is still cancelled and the path cleared for the
            // next case.
            ADD_FAILURE() << "the write did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(path_ + " に書き込めません\n" + c.cause, std::string(e.what()));
        }
        ::alarm(0);
        // A write that replaced the path by rename would turn the FIFO, link or folder into a
        // regular file, and the type would differ.
        EXPECT_EQ(made.type(), std::filesystem::symlink_status(path_).type());
        // Only the broken UTF-16 case makes a regular file. Opening the others to compare bytes
        // could block or never end.
        if (std::filesystem::is_regular_file(made)) {
            EXPECT_EQ(brokenUtf16, readBytes(path_));
        }
        EXPECT_EQ(1u, folder_.entryCount());
        // Frees the name for the next case. For the link this removes the link and not what it
        // points to.
        std::filesystem::remove(path_);
    }
}

// Temporary files of this settings file, named as only this program names them and older than any write, are left
// from a killed one. The user's own files stay, however alike their names.
TEST_F(IniFileTest, TemporaryFilesLeftByAKilledWriteGoWithTheNextWriteAndNothingElse)
{
    writeBytes(path_, "[Behavior]\nA=1\n");
    // The pattern is a dot, the settings file's name, ".wltmp-" and exactly six characters.
    const char* const leftovers[] = {".settings.ini.wltmp-AbC123", ".settings.ini.wltmp-000000"};
    // Near misses: five or seven characters at the end, another file's name, no leading dot, or no
    // ".wltmp-". They are made just as old as the leftovers, so only their names can save them.
    const char* const others[] = {".settings.ini.backup", ".settings.ini.2024v1", ".settings.ini.AbC123",
        ".settings.ini.wltmp-AbC12", ".settings.ini.wltmp-AbC1234", ".other.ini.wltmp-AbC123",
        "settings.ini.wltmp-AbC123", ".settings.ini.new"};
    const std::string fresh = ".settings.ini.wltmp-XyZ789"; // for all we know, a write under way
    // Access time and modification time, both 3600 seconds back.
    const timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    const auto makeOld = [&](const char* name) {
        writeBytes(folder_.file(name), "[Behavior]\nA=");
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, folder_.file(name).c_str(), hourAgo, 0));
    };
    std::for_each(std::begin(leftovers), std::end(leftovers), makeOld);
    std::for_each(std::begin(others), std::end(others), makeOld);
    // Its name fits the pattern and only its age differs, since it keeps the time of its creation.
    // Removing it could destroy the temporary file of another process in the middle of a write.
    writeBytes(folder_.file(fresh), "[Behavior]\nA=");
    IniFile(path_).WriteBool("Behavior", "A", false);
    for (const char* name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder_.file(name))) << name;
    for (const char* name : others)
        EXPECT_TRUE(std::filesystem::exists(folder_.file(name))) << name;
    EXPECT_TRUE(std::filesystem::exists(folder_.file(fresh)));
    EXPECT_EQ("[Behavior]\nA=0\n", readBytes(path_));
}

TEST_F(IniFileTest, WrittenValuesReadBack)
{
    IniFile ini(path_);
    ini.WriteBool("Behavior", "On", true);
    ini.WriteBool("Behavior", "Off", false);
    ini.WriteInteger("Behavior", "Min", INT_MIN);
    ini.WriteInteger("Behavior", "Max", INT_MAX);
    // ";" and "=" inside a value are stored and read back without quoting.
    ini.WriteString("Behavior", "Text", "\xE8\xBE\x9E\xE6\x9B\xB8 ; = x");
    EXPECT_EQ("[Behavior]\nOn=1\nOff=0\nMin=-2147483648\nMax=2147483647\nText=\xE8\xBE\x9E\xE6\x9B\xB8 ; = x\n",
        readBytes(path_));
    // Defaults differ from the written values, so an answer that merely echoes the default is
    // caught.
    const auto readsBack = [](const IniFile& r) {
        EXPECT_TRUE(r.ReadBool("Behavior", "On", false));
        EXPECT_FALSE(r.ReadBool("Behavior", "Off", true));
        EXPECT_EQ(INT_MIN, r.ReadInteger("Behavior", "Min", 0));
        EXPECT_EQ(INT_MAX, r.ReadInteger("Behavior", "Max", 0));
        EXPECT_EQ("\xE8\xBE\x9E\xE6\x9B\xB8 ; = x", r.ReadString("Behavior", "Text", ""));
    };
    // First the object that did the writing, then one that has to parse the file.
    readsBack(ini);
    readsBack(IniFile(path_));
}

// A name that a read would never find again is refused, rather than added again at every write.
TEST_F(IniFileTest, NamesThatCannotBeReadBackAreRefused)
{
    const std::string before = "[Behavior]\nA=1\n";
    // Each name would be read as something else: a leading ";" makes the line a comment, a leading
    // "[" makes it look like a header, and outer blanks are trimmed away. The cause quotes the
    // name as it was given, tab included.
    const struct {
        const char* section;
        const char* key;
        const char* cause;
    } cases[] = {
        {"Behavior", "", "キーの名前が空です"},
        {"Behavior", ";Zoom", "キーの名前「;Zoom」は「;」で始まるため読み戻せません"},
        {"Behavior", "[Zoom", "キーの名前「[Zoom」は「[」で始まるため読み戻せません"},
        {"Behavior", " Zoom", "キーの名前「 Zoom」は前後に空白があるため読み戻せません"},
        {"Behavior", "Zoom\t", "キーの名前「Zoom\t」は前後に空白があるため読み戻せません"},
        {" Behavior", "Zoom", "セクションの名前「 Behavior」は前後に空白があるため読み戻せません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        writeBytes(path_, before);
        IniFile ini(path_);
        try {
            ini.WriteString(c.section, c.key, "1");
            ADD_FAILURE() << "written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(path_ + " に書き込めません\n" + c.cause, std::string(e.what()));
        }
        // The refusal must come before the file is touched.
        EXPECT_EQ(before, readBytes(path_));
    }
    // ";" and "[" are refused only at the start of a key; further in they do no harm.
    IniFile(path_).WriteString("Behavior", "Zoom;x [y]", "1"); // odd but readable
    EXPECT_EQ("1", IniFile(path_).ReadString("behavior", "zoom;x [y]", ""));
}

TEST_F(IniFileTest, AHandEditMadeAfterTheFirstReadSurvivesAWrite)
{
    writeBytes(path_, "[Behavior]\nWindowWidth=500\n");
    IniFile ini(path_);
    EXPECT_EQ(500, ini.ReadInteger("Behavior", "WindowWidth", 0));
    // The object has already loaded the file, so from here on its picture and the disk differ.
    writeBytes(path_, "[Behavior]\nWindowWidth=640\n; edited by hand\n[Sites]\nNumSites=3\n");
    // The key is merged into the text now on disk. Writing out the object's older picture would
    // bring back 500 and drop the comment and [Sites]. The new line goes after WindowWidth=640,
    // the last key of its section, and so before the comment.
    ini.WriteInteger("Behavior", "WindowHeight", 400);
    EXPECT_EQ("[Behavior]\nWindowWidth=640\nWindowHeight=400\n; edited by hand\n[Sites]\nNumSites=3\n", readBytes(path_));
    // Reads still answer from the file as it was first read, plus the object's own writes.
    EXPECT_EQ(500, ini.ReadInteger("Behavior", "WindowWidth", 0));
    EXPECT_EQ(400, ini.ReadInteger("Behavior", "WindowHeight", 0));
    EXPECT_EQ(0, ini.ReadInteger("Sites", "NumSites", 0));
}

TEST_F(IniFileTest, NewFileGetsTheUsualPermissionsAndAnExistingFileKeepsItsOwn)
{
    // The mask is fixed so that the expected mode does not depend on the user's: 0666 without 022
    // is 0644. It belongs to the whole process and is therefore put back right after the write.
    const mode_t mask = ::umask(022);
    IniFile(path_).WriteBool("Behavior", "A", true);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    // The mask 07777 keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(0644u, info.st_mode & 07777);

    // 0640 is not what a new file would get under the mask above, so a replacement that failed to
    // copy the mode would show.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0640));
    IniFile(path_).WriteBool("Behavior", "B", true);
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1u, folder_.entryCount()); // no temporary file left behind
}

TEST_F(IniFileTest, ASymbolicLinkIsFollowedAndStays)
{
    // The target lives in another folder, so the write has to work there and not beside the link.
    TempFolder elsewhere;
    const std::string target = elsewhere.file("real.ini");
    writeBytes(target, "[Behavior]\nA=0\n");
    std::filesystem::create_symlink(target, path_);
    IniFile(path_).WriteBool("Behavior", "A", true);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ("[Behavior]\nA=1\n", readBytes(target));

    // A relative link to a file that does not exist yet creates the file it names.
    const std::string relativeLink = folder_.file("relative.ini");
    // A relative target counts from the folder of the link, not from the working directory. The
    // link dangles until the write creates the file; its folder must exist by then, as the next
    // line provides.
    std::filesystem::create_symlink("sub/made.ini", relativeLink);
    std::filesystem::create_directory(folder_.file("sub"));
    IniFile(relativeLink).WriteBool("Behavior", "A", false);
    EXPECT_TRUE(std::filesystem::is_symlink(relativeLink));
    EXPECT_EQ("[Behavior]\nA=0\n", readBytes(folder_.file("sub/made.ini")));
}

// A file with a second name is written in place. A shorter value leaves nothing of the old one behind: in the old
// value's room it is padded with blanks that a read trims, and otherwise the file gets shorter.
TEST_F(IniFileTest, AShorterValueWrittenInPlaceLeavesNoStaleBytes)
{
    // Being last and without a line end, this line would grow by any stale bytes left at the end
    // of the file, and the URL read back would be wrong.
    const std::string url = "Site0.URL=https://example.org/?q=*"; // the last line, without a line end
    const std::string sites = "[Sites]\nNumSites=1\n" + url;
    const std::string longNote(600, 'n');
    // "90" over "100" becomes "90 ", so nothing behind it moves. The 600-byte note gives way to 5
    // bytes and the rest moves up. In the last case "100" uses up the blank after "90", so the
    // length stays the same.
    const struct {
        const char* name;
        std::string before;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"in the old value's room", "[Behavior]\nZoom=100\n" + sites, "Zoom", "90", "[Behavior]\nZoom=90 \n" + sites},
        {"a shorter file", "[Behavior]\nNote=" + longNote + "\n" + sites, "Note", "short",
            "[Behavior]\nNote=short\n" + sites},
        {"a longer file", "[Behavior]\nZoom=90\n" + sites, "Zoom", "100", "[Behavior]\nZoom=100\n" + sites},
        {"a longer value in the blanks after the old one", "[Behavior]\nZoom=90 \n" + sites, "Zoom", "100",
            "[Behavior]\nZoom=100\n" + sites},
    };
    const std::string otherName = folder_.file("other-name.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path_, c.before);
        // The second name is what forces a write in place: a rename would leave it pointing at the
        // old content.
        std::filesystem::create_hard_link(path_, otherName);
        IniFile(path_).WriteString("Behavior", c.key, c.value);
        EXPECT_EQ(c.after, readBytes(path_));
        EXPECT_EQ(c.after, readBytes(otherName));
        const IniFile ini(path_);
        EXPECT_EQ(c.value, ini.ReadString("Behavior", c.key, ""));
        EXPECT_EQ("https://example.org/?q=*", ini.ReadString("Sites", "Site0.URL", ""));
        EXPECT_EQ(2u, folder_.entryCount());
        // Creating the link in the next round would fail if the name were still taken.
        std::filesystem::remove(otherName);
    }
}

// Even as root a write can really fail: past a file-size limit the kernel refuses with EFBIG. A replacement fails
// before the rename; a write in place (of a file with two names) fails part-way and puts the old bytes back.
TEST_F(IniFileTest, AFailedWriteLeavesTheFileAsItWasAndNamesIt)
{
    const std::string before = handWritten;
    for (const bool hardLinked : {false, true}) {
        SCOPED_TRACE(hardLinked ? "in place" : "replaced");
        writeBytes(path_, before);
        if (hardLinked)
            std::filesystem::create_hard_link(path_, folder_.file("other-name.ini"));
        // The new line "CallScript=0" with CR LF takes 14 bytes. A limit 2 bytes above the old
        // size therefore stops a write in place part-way, while leaving room to put the old bytes
        // back. For a replacement, 16 bytes stop the temporary file early.
        const rlim_t limitBytes = hardLinked ? before.size() + 2 : 16;
        std::string message;
        // The limit and the ignored signal apply to a whole process, so they are set in a child
        // and the test's own process keeps its settings.
        const int code = runInChild(
            [&](int out) {
                // By default SIGXFSZ ends the process. When it is ignored, the write returns EFBIG
                // and the error path can run.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{limitBytes, limitBytes};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                IniFile ini(path_);
                try {
                    ini.WriteBool("Behavior", "CallScript", false); // a new key in the middle
                } catch (const EIniFileException& e) {
                    writeToFd(out, e.what());
                    // The failed value must not stay in the object either. The read has to give
                    // its default, true; if false had been kept, the child would exit with 3.
                    return ini.ReadBool("Behavior", "CallScript", true) ? 0 : 3;
                }
                return 1;
            },
            &message);
        EXPECT_EQ(0, code);
        EXPECT_EQ(path_ + " に書き込めません\nファイルが大きすぎます", message);
        EXPECT_EQ(before, readBytes(path_));
        EXPECT_EQ(hardLinked ? 2u : 1u, folder_.entryCount()); // the temporary file is gone
        // In the replaced case there is no such file, and remove then just returns false.
        std::filesystem::remove(folder_.file("other-name.ini"));
    }
}

// "plain" is a regular file, so a path below it can never be created. Constructing the object is
// still allowed, and only the write throws.
TEST_F(IniFileTest, AWriteIntoAFolderThatCannotExistFails)
{
    writeBytes(folder_.file("plain"), "not a folder");
    const std::string impossible = folder_.file("plain/settings.ini");
    IniFile ini(impossible);
    try {
        ini.WriteInteger("Behavior", "WindowWidth", 1);
        FAIL() << "the write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(impossible + " に書き込めません\nフォルダーがありません", std::string(e.what()));
    }
    EXPECT_EQ("not a folder", readBytes(folder_.file("plain")));
}

// A folder under /tmp that an unprivileged child can reach, with the settings file's folder inside it.
class UnprivilegedIniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Other users need search permission here to reach the folders inside.
        ASSERT_EQ(0, ::chmod(scratch_.path().c_str(), 0755));
        // Where a write in place that cannot keep its record beside the file keeps it.
        state_ = folderWithMode("state", 0777);
        // Set in the test's process, because children inherit the environment.
        ASSERT_EQ(0, ::setenv("XDG_STATE_HOME", state_.c_str(), 1));
    }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    std::string folderWithMode(const std::string& name, mode_t mode)
    {
        const std::string folder = scratch_.file(name);
        // The umask may take bits away from mkdir's mode but does not affect chmod, so the wanted
        // mode is set in a second step. EXPECT is used since ASSERT cannot return from a function
        // with a result.
        EXPECT_EQ(0, ::mkdir(folder.c_str(), 0755));
        EXPECT_EQ(0, ::chmod(folder.c_str(), mode));
        return folder;
    }

    TempFolder scratch_{"/tmp"};
    std::string state_;
};

// A rename needs write permission only on the folder, which is granted here, so the system would
// let the read-only file be replaced. IniFile has to respect the file's own mode and refuse.
TEST_F(UnprivilegedIniFileTest, AReadOnlyFileIsNotReplaced)
{
    const std::string path = folderWithMode("writable", 0777) + "/settings.ini";
    writeBytes(path, "[Behavior]\nA=1\n");
    ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
    std::string message;
    // Root is not held back by permission bits, so the write must come from a process without
    // privileges.
    const int code = runUnprivileged(
        [&](int out) {
            try {
                IniFile(path).WriteBool("Behavior", "A", false);
            } catch (const EIniFileException& e) {
                writeToFd(out, e.what());
                return 0;
            }
            return 1;
        },
        &message);
    // Tells a child that could not become unprivileged apart from one whose write went wrong.
    ASSERT_NE(cannotDropPrivileges, code);
    EXPECT_EQ(0, code);
    EXPECT_EQ(path + " に書き込めません\n許可がありません", message);
    EXPECT_EQ("[Behavior]\nA=1\n", readBytes(path));
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(scratch_.file("writable")), {}));
}

// Where a replacement by rename would fail, split hard links or hand the file to the writer, the file is written in
// place: same inode, owner and links, nothing else in the folder.
TEST_F(UnprivilegedIniFileTest, AWritableFileIsWrittenInPlaceWhereAReplacementWouldFailOrChangeIt)
{
    struct Case {
        const char* name;
        mode_t folderMode;
        bool ownedByRoot; // and written by nobody: a replacement could not keep the owner
        bool hardLinked;
    };
    // Each case has one obstacle: no temporary file can be created in a 0555 folder, a replacement
    // would belong to the writer, or it would split the two names.
    const Case cases[] = {
        {"a folder the writer may not write", 0555, false, false},
        {"a file of another owner", 0777, true, false},
        {"a file with two names", 0777, false, true},
    };
    const std::string before = "; \xE8\xA8\xAD\xE5\xAE\x9A\r\n[Behavior]\r\nCallScript=0\r\n[Sites]\r\nNumSites=0\r\n";
    const std::string after = "; \xE8\xA8\xAD\xE5\xAE\x9A\r\n[Behavior]\r\nCallScript=0\r\nWindowWidth=800\r\n[Sites]\r\nNumSites=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ownedByRoot && ::geteuid() != 0)
            continue; // only root can make a file that the writer may write but does not own
        // Open at first so that the file and its second name can be made; the mode under test is
        // set once they exist.
        const std::string folder = folderWithMode(c.name, 0777);
        const std::string path = folder + "/settings.ini";
        writeBytes(path, before);
        ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
        const passwd* nobody = ::getpwnam("nobody");
        // As root, the file is handed to the user the writer becomes. Without root the child
        // cannot change user, so the file has the right owner already.
        if (!c.ownedByRoot && ::geteuid() == 0) {
            ASSERT_EQ(0, ::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid));
        }
        if (c.hardLinked)
            std::filesystem::create_hard_link(path, folder + "/other-name.ini");
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
        // Taken after the changes of owner, mode and links, so that later differences can only
        // come from the write.
        struct stat was {};
        ASSERT_EQ(0, ::stat(path.c_str(), &was));

        std::string message;
        const int code = runUnprivileged(
            [&](int out) {
                try {
                    IniFile(path).WriteInteger("Behavior", "WindowWidth", 800);
                } catch (const EIniFileException& e) {
                    writeToFd(out, e.what());
                    return 1;
                }
                return 0;
            },
            &message);
        ASSERT_NE(cannotDropPrivileges, code);
        EXPECT_EQ(0, code) << message;
        EXPECT_EQ(after, readBytes(path));
        struct stat now {};
        ASSERT_EQ(0, ::stat(path.c_str(), &now));
        // A replacement would have brought a new inode, so the same number shows that the file
        // itself was rewritten.
        EXPECT_EQ(was.st_ino, now.st_ino);
        EXPECT_EQ(was.st_uid, now.st_uid);
        EXPECT_EQ(was.st_gid, now.st_gid);
        EXPECT_EQ(was.st_mode, now.st_mode);
        if (c.hardLinked) {
            EXPECT_EQ(after, readBytes(folder + "/other-name.ini"));
        }
        EXPECT_EQ(c.hardLinked ? 2 : 1, std::distance(std::filesystem::directory_iterator(folder), {}));
        // The record of a write in place may pass through this folder, but none may remain after a
        // success.
        EXPECT_FALSE(std::filesystem::exists(state_ + "/wordlark") && !std::filesystem::is_empty(state_ + "/wordlark"));
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0777)); // so that the scratch folder can go
    }
}

// Replacing writers take turns through the folder lock, writers in place through the file's own lock as well; where
// the folder cannot be opened to lock it, the file's lock alone, waiting its turn however often the other replaces it.
TEST_F(UnprivilegedIniFileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Two writers add their own keys to one file. An update built on an outdated copy would drop
    // keys of the other writer, and the final count of values would show it.
    struct Case {
        const char* name;
        mode_t folderMode;
        bool hardLinked;
        bool firstKeepsRoot; // and so may lock a folder that the other may not read
        int writesEach;
    };
    // Mode 0333 allows creating and searching but not reading, so the folder cannot be opened for
    // its lock. Mode 0711 lets the unprivileged writer only pass through, so it writes in place
    // while root replaces the file; 300 rounds give the two more chances to collide.
    const Case cases[] = {
        {"replaced", 0777, false, false, 60},
        {"in place, with two names", 0777, true, false, 60},
        {"in place, in a folder that cannot be read", 0333, false, false, 60},
        {"in place against one that replaces", 0711, false, true, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.firstKeepsRoot && ::geteuid() != 0)
            continue;
        const std::string folder = folderWithMode(c.name, 0777);
        const std::string path = folder + "/settings.ini";
        writeBytes(path, "; shared\n[Behavior]\nKeep=1\n");
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            ASSERT_EQ(0, ::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid));
        }
        if (c.hardLinked)
            std::filesystem::create_hard_link(path, folder + "/other-name.ini");
        ASSERT_EQ(0, ::chmod(folder.c_str(), c.folderMode));
        const int writesEach = c.writesEach;
        // Nothing is ever sent through this pipe. Both children block in read until the last write
        // end is closed, and the end of file then releases them together.
        int gate[2];
        ASSERT_EQ(0, ::pipe(gate));
        std::vector<pid_t> children;
        for (const char* name : {"A", "B"}) {
            const pid_t pid = ::fork();
            // The child must close its own copy of the write end, or its read would wait for
            // itself for ever.
            if (pid == 0) {
                ::close(gate[1]);
                // children is still empty in the first child, because the parent records a pid
                // only after the fork. So only writer A can keep root.
                if (!(c.firstKeepsRoot && children.empty()) && !dropPrivileges())
                    ::_exit(cannotDropPrivileges);
                char go;
                static_cast<void>(::read(gate[0], &go, 1)); // both start when the gate closes
                IniFile ini(path);
                // An exception must not leave the child, which would otherwise carry on as a
                // second copy of the test run. _exit also skips the exit handlers inherited from
                // the parent.
                try {
                    // Even numbers go to [Other] and odd ones to [Behavior], so lines are added
                    // both at the end and in the middle, where the text behind has to move.
                    for (int i = 0; i < writesEach; ++i)
                        ini.WriteInteger(i % 2 ? "Behavior" : "Other", std::string(name) + std::to_string(i), i);
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(0);
            }
            ASSERT_GT(pid, 0);
            children.push_back(pid);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // Both writers must be finished before the file is examined.
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        // Without root, a 0333 folder would also keep this process from listing it, so it is
        // opened up again for the cleanup.
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
        const IniFile ini(path);
        EXPECT_EQ(1, ini.ReadInteger("Behavior", "Keep", 0));
        // The default -1 is no written value, so a lost key cannot pass for a stored one.
        for (const char* name : {"A", "B"}) {
            for (int i = 0; i < writesEach; ++i)
                EXPECT_EQ(i, ini.ReadInteger(i % 2 ? "Behavior" : "Other", std::string(name) + std::to_string(i), -1))
                    << name << i;
        }
        // Position 0 means that the comment, the header and the first key still open the file,
        // byte for byte.
        EXPECT_EQ(0u, readBytes(path).find("; shared\n[Behavior]\nKeep=1\n"));
        if (c.hardLinked) {
            EXPECT_EQ(readBytes(path), readBytes(folder + "/other-name.ini"));
        }
    }
}
