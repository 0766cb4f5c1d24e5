/*
 * Puts settings files with known bytes into a fresh temporary folder, lets IniFile read or change
 * them, and compares the values it gives and the bytes left on disk. Two tables drive the rules
 * for numbers and flags, and one hand-written text serves the tests of lookup, of changes in place
 * and of a failed write. An IniFile answers from its first read plus its own writes, so checks of
 * what reached the disk use readBytes or a new object on the same path. The tests that race two
 * writers or limit the file size fork children, whose exit codes tell the parent how it went.
 */
#include "platform/core/IniFile.h"

#include "CoreTestSupport.h"

#include <climits>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {
constexpr std::int32_t unread = 12345; // the default, so a value that does not read shows as this

struct IntegerCase {
    const char* text;
    std::int32_t expected;
};

// The sign comes first, then an optional hexadecimal prefix ("$", "x" or "0x", in either letter
// case), then digits up to the end of the value. Decimal numbers must fit 32 signed bits.
// Hexadecimal ones may fill all 32 bits and wrap: $FFFFFFFF is -1 and $80000000 is INT_MIN, while
// $100000000 needs a 33rd bit and gives the default. Leading zeros do not count towards that
// limit, as $000000001 shows.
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

// The same text is read with both defaults, because a text that is no integer gives back whichever
// default was passed.
struct FlagCase {
    const char* text;
    bool whenDefaultOn;
    bool whenDefaultOff;
};

// Words have no meaning of their own: "no" and "off" are not integers, so they read as true when
// the default is true.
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

// Each test gets its own folder, and path_ names a file in it that does not exist until the test
// or IniFile writes it.
class IniFileTest : public testing::Test {
protected:
    // Must stay declared before path_, whose initializer calls it: members are initialized in the
    // order of declaration.
    TempFolder folder_;
    std::string path_ = folder_.file("settings.ini");
};

TEST_F(IniFileTest, IntegerFormsReadByTheRuleAndOthersGiveTheDefault)
{
    std::string text = "[Numbers]\n";
    // The keys are N0, N1, … by position in the table, so the loop below finds the case that
    // belongs to each value.
    for (std::size_t i = 0; i < std::size(integerCases); ++i)
        text += "N" + std::to_string(i) + "=" + integerCases[i].text + "\n";
    writeBytes(path_, text);
    const IniFile ini(path_);
    for (std::size_t i = 0; i < std::size(integerCases); ++i) {
        SCOPED_TRACE(integerCases[i].text);
        EXPECT_EQ(integerCases[i].expected, ini.ReadInteger("Numbers", "N" + std::to_string(i), unread));
    }
    // A missing key and a missing section give the default too, just like a value that cannot be
    // read.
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
        EXPECT_EQ(flagCases[i].whenDefaultOn, ini.ReadBool("Flags", "F" + std::to_string(i), true));
        EXPECT_EQ(flagCases[i].whenDefaultOff, ini.ReadBool("Flags", "F" + std::to_string(i), false));
    }
}

TEST_F(IniFileTest, TextRulesOfAHandWrittenFile)
{
    writeBytes(path_, handWritten);
    const IniFile ini(path_);
    EXPECT_EQ("0", ini.ReadString("Behavior", "ReadClipboard", "?")); // the first of a repeated key
    // Section and key names match whatever their letter case.
    EXPECT_EQ("640", ini.ReadString("BEHAVIOR", "WindowWidth", "?"));
    EXPECT_EQ("  spaced  ", ini.ReadString("Behavior", "Quoted", "?"));
    EXPECT_EQ("x", ini.ReadString("Behavior", "single", "?"));
    // The value begins after the first "=", so later ones belong to it, and a ";" inside a value
    // starts no comment. The section is found although the file has spaces inside its brackets.
    EXPECT_EQ("https://example.org/?q=*&x=a=b ; not a comment", ini.ReadString("sites", "site0.url", "?"));
    EXPECT_EQ(1, ini.ReadInteger("Sites", "NumSites", 0));
    // This line does contain "=", but the ";" at its start makes it a comment.
    EXPECT_EQ("?", ini.ReadString("Behavior", "; comment", "?"));
    EXPECT_EQ("?", ini.ReadString("Behavior", "no equals sign", "?"));
    // A key above the first section cannot be reached, not even with an empty section name.
    EXPECT_EQ("?", ini.ReadString("", "stray", "?"));
    EXPECT_EQ("?", ini.ReadString("Behavior", "WindowHeight", "?")); // only in the repeated section
}

TEST_F(IniFileTest, LongValuesAreCutTo2047Bytes)
{
    const std::string longValue(3000, 'v');
    // The second value has exactly the longest length that is kept, so a limit that is off by one
    // shows in one of the two checks.
    writeBytes(path_, "[S]\nLong=" + longValue + "\nExact=" + longValue.substr(0, 2047) + "\n");
    const IniFile ini(path_);
    EXPECT_EQ(longValue.substr(0, 2047), ini.ReadString("S", "Long", ""));
    EXPECT_EQ(longValue.substr(0, 2047), ini.ReadString("S", "Exact", ""));
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndIsNotCreated)
{
    const IniFile ini(path_);
    EXPECT_EQ("default", ini.ReadString("Behavior", "Key", "default"));
    EXPECT_TRUE(ini.ReadBool("Behavior", "Key", true));
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(IniFileTest, ByteOrderMarkBeforeTheFirstSectionIsIgnored)
{
    writeBytes(path_, "\xEF\xBB\xBF[Behavior]\nCallScript=0\n");
    // The default is the opposite of the stored 0. If the mark hid the section header, the key
    // would not be found and this would read true.
    EXPECT_FALSE(IniFile(path_).ReadBool("Behavior", "CallScript", true));
}

TEST_F(IniFileTest, WritesChangeOnlyTheirOwnKeyAndKeepEveryOtherByte)
{
    struct WriteCase {
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    };
    // Each expected text is cut together from handWritten, so a byte changed anywhere else fails
    // the comparison. The 5 in the first case is the length of "=   0": the rest starts with the
    // two spaces that follow the old value, which must stay.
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
        writeBytes(path_, handWritten);
        IniFile ini(path_);
        ini.WriteString(c.section, c.key, c.value);
        EXPECT_EQ(c.expected, readBytes(path_));
        // The object must see its own write, and the new object on the next line must find the
        // same value on disk.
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
    // A file that lacks a final line end still lacks it after a key is added to its last section,
    // but a new section ends with one and has a blank line before it. In a section without keys
    // the new key goes right below the header, ahead of blank lines and comments. An empty value
    // counts as sitting directly after the "=", so the spaces that were there end up behind the 7.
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

TEST_F(IniFileTest, WrittenValuesReadBack)
{
    IniFile ini(path_);
    ini.WriteBool("Behavior", "On", true);
    ini.WriteBool("Behavior", "Off", false);
    ini.WriteInteger("Behavior", "Min", INT_MIN);
    ini.WriteInteger("Behavior", "Max", INT_MAX);
    ini.WriteString("Behavior", "Text", "\xE8\xBE\x9E\xE6\x9B\xB8 ; = x");
    EXPECT_EQ("[Behavior]\nOn=1\nOff=0\nMin=-2147483648\nMax=2147483647\nText=\xE8\xBE\x9E\xE6\x9B\xB8 ; = x\n",
        readBytes(path_));
    // The defaults passed here differ from the values written, so a key that was not found cannot
    // pass for one that was.
    const auto readsBack = [](const IniFile& r) {
        EXPECT_TRUE(r.ReadBool("Behavior", "On", false));
        EXPECT_FALSE(r.ReadBool("Behavior", "Off", true));
        EXPECT_EQ(INT_MIN, r.ReadInteger("Behavior", "Min", 0));
        EXPECT_EQ(INT_MAX, r.ReadInteger("Behavior", "Max", 0));
        EXPECT_EQ("\xE8\xBE\x9E\xE6\x9B\xB8 ; = x", r.ReadString("Behavior", "Text", ""));
    };
    readsBack(ini);
    readsBack(IniFile(path_));
}

TEST_F(IniFileTest, AHandEditMadeAfterTheFirstReadSurvivesAWrite)
{
    writeBytes(path_, "[Behavior]\nWindowWidth=500\n");
    IniFile ini(path_);
    EXPECT_EQ(500, ini.ReadInteger("Behavior", "WindowWidth", 0));
    // Changes a value the object has already read and adds lines it has never seen. A write made
    // from the object's own copy would bring back 500 and drop the [Sites] section.
    writeBytes(path_, "[Behavior]\nWindowWidth=640\n; edited by hand\n[Sites]\nNumSites=3\n");
    ini.WriteInteger("Behavior", "WindowHeight", 400);
    EXPECT_EQ("[Behavior]\nWindowWidth=640\nWindowHeight=400\n; edited by hand\n[Sites]\nNumSites=3\n", readBytes(path_));
    // Reads still answer from the file as it was first read, plus the object's own writes.
    EXPECT_EQ(500, ini.ReadInteger("Behavior", "WindowWidth", 0));
    EXPECT_EQ(400, ini.ReadInteger("Behavior", "WindowHeight", 0));
    EXPECT_EQ(0, ini.ReadInteger("Sites", "NumSites", 0));
}

TEST_F(IniFileTest, NewFileGetsTheUsualPermissionsAndAnExistingFileKeepsItsOwn)
{
    // Fixes the umask so that the result does not depend on who runs the tests: 0666 without 022
    // is 0644. The old mask is put back right after the write.
    const mode_t mask = ::umask(022);
    IniFile(path_).WriteBool("Behavior", "A", true);
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    EXPECT_EQ(0644u, info.st_mode & 07777);

    // 0640 is not what a new file would get under the umask set above, so a write that swaps in a
    // new file without carrying the mode over would be noticed.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0640));
    IniFile(path_).WriteBool("Behavior", "B", true);
    ASSERT_EQ(0, ::stat(path_.c_str(), &info));
    EXPECT_EQ(0640u, info.st_mode & 07777);
    EXPECT_EQ(1u, folder_.entryCount()); // no temporary file left behind
}

TEST_F(IniFileTest, ASymbolicLinkIsFollowedAndStays)
{
    // The target lies in another folder, so replacing the link by a plain file would leave the old
    // A=0 there.
    TempFolder elsewhere;
    const std::string target = elsewhere.file("real.ini");
    writeBytes(target, "[Behavior]\nA=0\n");
    std::filesystem::create_symlink(target, path_);
    IniFile(path_).WriteBool("Behavior", "A", true);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ("[Behavior]\nA=1\n", readBytes(target));

    // A relative link to a file that does not exist yet creates the file it names.
    const std::string relativeLink = folder_.file("relative.ini");
    // The link's text is relative to the folder the link is in, not to the working directory, so
    // the file must appear as sub/made.ini below folder_.
    std::filesystem::create_symlink("sub/made.ini", relativeLink);
    std::filesystem::create_directory(folder_.file("sub"));
    IniFile(relativeLink).WriteBool("Behavior", "A", false);
    EXPECT_TRUE(std::filesystem::is_symlink(relativeLink));
    EXPECT_EQ("[Behavior]\nA=0\n", readBytes(folder_.file("sub/made.ini")));
}

// A write reads the file, changes it and stores it, so two processes without a common lock could
// overwrite each other's keys. Both children write 60 keys, in turn to Other and Behavior, and all
// 120 must be there at the end.
TEST_F(IniFileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    writeBytes(path_, "; shared\n[Behavior]\nKeep=1\n");
    constexpr int writesEach = 60;
    // Nothing is ever written to this pipe. A child's read returns when the last write end is
    // closed, which is why the child first closes its own copy: with that open it would wait
    // forever.
    int gate[2];
    ASSERT_EQ(0, ::pipe(gate));
    std::vector<pid_t> children;
    for (const char* name : {"A", "B"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char go;
            static_cast<void>(::read(gate[0], &go, 1)); // both start when the gate closes
            IniFile ini(path_);
            // An exception must not leave the child, or this copy of the test program would go on
            // running as if it were the parent. Leaving through _exit also skips the destructor of
            // folder_, which would delete the folder under the other writer.
            try {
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
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const IniFile ini(path_);
    EXPECT_EQ(1, ini.ReadInteger("Behavior", "Keep", 0));
    for (const char* name : {"A", "B"}) {
        for (int i = 0; i < writesEach; ++i)
            EXPECT_EQ(i, ini.ReadInteger(i % 2 ? "Behavior" : "Other", std::string(name) + std::to_string(i), -1))
                << name << i;
    }
    // The original lines must still open the file, with the new keys of Behavior placed after
    // Keep.
    EXPECT_EQ(0u, readBytes(path_).find("; shared\n[Behavior]\nKeep=1\n"));
}

// Even as root a write can really fail: past a file-size limit the kernel refuses with EFBIG.
TEST_F(IniFileTest, AFailedWriteLeavesTheFileAsItWasAndNamesIt)
{
    const std::string before = handWritten;
    writeBytes(path_, before);
    std::string message;
    const int code = runInChild(
        [&](int out) {
            // By default this signal ends the process. Ignored, it lets the write return an error
            // that IniFile can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // 16 bytes are less than the file already holds, so its new content cannot be written
            // in full. The limit is set in a child because it would otherwise stay on the test
            // process.
            const rlimit limit{16, 16};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            IniFile ini(path_);
            try {
                ini.WriteBool("Behavior", "CallScript", false);
            } catch (const EIniFileException& e) {
                // The limit applies to files, not to pipes, so the message still gets through to
                // the parent.
                writeToFd(out, e.what());
                // handWritten has no CallScript key, so the default true must come back. Reading
                // false would mean that the object kept a value that never reached the disk, which
                // ends the child with 3.
                return ini.ReadBool("Behavior", "CallScript", true) ? 0 : 3;
            }
            return 1;
        },
        &message);
    EXPECT_EQ(0, code);
    EXPECT_EQ(path_ + " に書き込めません", message);
    EXPECT_EQ(before, readBytes(path_));
    EXPECT_EQ(1u, folder_.entryCount()); // the temporary file is gone
}

TEST_F(IniFileTest, AWriteIntoAFolderThatCannotExistFails)
{
    // A plain file stands where the path needs a folder, so the write fails for root too, whom
    // permissions alone would not stop.
    writeBytes(folder_.file("plain"), "not a folder");
    const std::string impossible = folder_.file("plain/settings.ini");
    IniFile ini(impossible);
    try {
        ini.WriteInteger("Behavior", "WindowWidth", 1);
        FAIL() << "the write did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(impossible + " に書き込めません", std::string(e.what()));
    }
    EXPECT_EQ("not a folder", readBytes(folder_.file("plain")));
}

TEST_F(IniFileTest, AReadOnlyFileIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    writeBytes(path_, "[Behavior]\nA=1\n");
    // Putting a new file in place of an old one needs write permission on the folder, not on the
    // file, so the mode 0444 alone would not prevent a write done that way.
    ASSERT_EQ(0, ::chmod(path_.c_str(), 0444));
    EXPECT_THROW(IniFile(path_).WriteBool("Behavior", "A", false), EIniFileException);
    EXPECT_EQ("[Behavior]\nA=1\n", readBytes(path_));
}
