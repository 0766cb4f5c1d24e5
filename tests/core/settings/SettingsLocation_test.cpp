/*
 * Checks where the program looks for its settings and scripts, and when it makes a settings file
 * from the installed sample. A file beside the executable comes first; without one, an installed
 * sample sends the program to the user's configuration folder, and with neither it stays beside
 * the executable. Finding the place and creating the file are separate steps, so the tests can set
 * up the folder in between. Two temporary folders stand for the installation prefix and the
 * configuration folder.
 */
#include "settings/SettingsLocation.h"

#include "core/CoreTestSupport.h"

#include <sys/stat.h>

namespace {
// A program's folder as a copy of it lies: prefix/bin/wordlark, and when installed prefix/share/wordlark/.
class SettingsLocationTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(prefix_.file("bin")); }

    // No file is made at this path; the tests need it just as the point from which the
    // neighbouring folders are found.
    std::string exe() const { return prefix_.file("bin/wordlark"); }
    std::string shared() const { return prefix_.file("share/wordlark"); }
    void installSample(const std::string& text)
    {
        std::filesystem::create_directories(shared());
        writeBytes(shared() + "/wordlark.ini", text);
    }
    SettingsLocation find() const { return SettingsLocation::find(exe(), config_.path()); }

    TempFolder prefix_;
    TempFolder config_;
};
}

TEST_F(SettingsLocationTest, APortableCopyUsesTheFileBesideItEvenWhenInstalledFilesAreNear)
{
    // An empty file is enough to make the copy portable: it counts that the file exists, not what
    // it holds.
    writeBytes(prefix_.file("bin/wordlark.ini"), "");
    installSample("[Sites]\n");
    const SettingsLocation location = find();
    EXPECT_EQ(prefix_.file("bin/wordlark.ini"), location.iniPath);
    EXPECT_EQ(std::vector<std::string>{prefix_.file("bin")}, location.scriptFolders);
    EXPECT_EQ("", location.samplePath);
}

TEST_F(SettingsLocationTest, ACopyWithoutInstalledSamplesKeepsItsFileBesideItWhetherOrNotItExists)
{
    const SettingsLocation location = find();
    EXPECT_EQ(prefix_.file("bin/wordlark.ini"), location.iniPath);
    EXPECT_EQ(std::vector<std::string>{prefix_.file("bin")}, location.scriptFolders);
    // With no sample installed there is nothing to copy, so the call has to leave the file
    // missing.
    location.createFromSampleIfMissing();
    EXPECT_FALSE(std::filesystem::exists(location.iniPath));
}

TEST_F(SettingsLocationTest, AnInstalledCopyUsesTheUsersFolderAndMakesItsFileFromTheSampleOnce)
{
    const std::string sample = "; the sample\r\n[Sites]\r\nNumSites=1\r\nSite0.Name=辞書\r\n";
    installSample(sample);
    const SettingsLocation location = find();
    EXPECT_EQ(config_.file("wordlark/wordlark.ini"), location.iniPath);
    // The user's folder stands before the shared one in the list.
    const std::vector<std::string> folders{config_.file("wordlark"), shared()};
    EXPECT_EQ(folders, location.scriptFolders);

    std::filesystem::create_directories(config_.file("wordlark"));
    writeBytes(location.iniPath + ".new", "the user's"); // a name the program must not take for its own
    location.createFromSampleIfMissing();
    EXPECT_EQ(sample, readBytes(location.iniPath));
    EXPECT_EQ("the user's", readBytes(location.iniPath + ".new"));
    // The two entries are the settings file and the user's own .new file, so no temporary file is
    // left behind.
    EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(config_.file("wordlark")), {})); // no leftovers

}

// The user's own settings file, in whatever form, is never replaced by the sample, nor anything beside it touched.
TEST_F(SettingsLocationTest, AnInstalledCopyNeverCopiesTheSampleOverAnExistingSettingsFile)
{
    installSample("; the sample\n[Sites]\nNumSites=1\n");
    // The location is found before any settings file exists, and the same one then serves all four
    // cases.
    const SettingsLocation location = find();
    const std::string folder = config_.file("wordlark");
    const std::string elsewhere = config_.file("dotfiles.ini");
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a file", [&] { writeBytes(location.iniPath, "[Behavior]\nReadClipboard=0\n"); }},
        {"an empty file", [&] { writeBytes(location.iniPath, ""); }},
        {"a read-only file", [&] {
             writeBytes(location.iniPath, "[Behavior]\nReadClipboard=0\n");
             std::filesystem::permissions(location.iniPath, std::filesystem::perms::owner_read);
         }},
        {"a link to a file elsewhere", [&] {
             writeBytes(elsewhere, "[Behavior]\nReadClipboard=0\n");
             std::filesystem::create_symlink(elsewhere, location.iniPath);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder);
        writeBytes(folder + "/wordlark.ini.new", "the user's");
        c.make();
        const std::string bytes = readBytes(location.iniPath);
        struct stat was {};
        // lstat looks at the link itself and not at its target. Comparing inode numbers thus also
        // catches a file or link replaced by another with the same content, which comparing bytes
        // would miss.
        ASSERT_EQ(0, ::lstat(location.iniPath.c_str(), &was));
        location.createFromSampleIfMissing();
        struct stat now {};
        ASSERT_EQ(0, ::lstat(location.iniPath.c_str(), &now));
        EXPECT_EQ(was.st_ino, now.st_ino);
        EXPECT_EQ(bytes, readBytes(location.iniPath));
        EXPECT_EQ("the user's", readBytes(folder + "/wordlark.ini.new"));
        EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder), {}));
        // Clears the folder for the next case. Removing a link leaves its target, so the file
        // elsewhere is deleted separately; where a case made none, that does nothing.
        std::filesystem::remove_all(folder);
        std::filesystem::remove(elsewhere);
    }
}

TEST_F(SettingsLocationTest, AConfigurationFolderThatCannotBeWrittenLeavesTheDefaults)
{
    installSample("[Sites]\n");
    // A folder cannot be created under /proc, so making the file fails. The call must return
    // without throwing, so that the program can start with its defaults.
    const SettingsLocation location = SettingsLocation::find(exe(), "/proc/wordlark-no-such-folder");
    location.createFromSampleIfMissing(); // says so on standard error
    EXPECT_FALSE(std::filesystem::exists(location.iniPath));
}
