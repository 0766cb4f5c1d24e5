#include "settings/SettingsLocation.h"

#include "core/CoreTestSupport.h"

namespace {
// A program's folder as a copy of it lies: prefix/bin/wordlark, and when installed prefix/share/wordlark/.
class SettingsLocationTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(prefix_.file("bin")); }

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
    location.createFromSampleIfMissing();
    EXPECT_FALSE(std::filesystem::exists(location.iniPath));
}

TEST_F(SettingsLocationTest, AnInstalledCopyUsesTheUsersFolderAndMakesItsFileFromTheSampleOnce)
{
    const std::string sample = "; the sample\r\n[Sites]\r\nNumSites=1\r\nSite0.Name=辞書\r\n";
    installSample(sample);
    const SettingsLocation location = find();
    EXPECT_EQ(config_.file("wordlark/wordlark.ini"), location.iniPath);
    const std::vector<std::string> folders{config_.file("wordlark"), shared()};
    EXPECT_EQ(folders, location.scriptFolders);

    location.createFromSampleIfMissing();
    EXPECT_EQ(sample, readBytes(location.iniPath));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(config_.file("wordlark")), {})); // no leftovers

    // The user's own file is never replaced by the sample.
    writeBytes(location.iniPath, "[Behavior]\nReadClipboard=0\n");
    location.createFromSampleIfMissing();
    EXPECT_EQ("[Behavior]\nReadClipboard=0\n", readBytes(location.iniPath));
}

TEST_F(SettingsLocationTest, AConfigurationFolderThatCannotBeWrittenLeavesTheDefaults)
{
    installSample("[Sites]\n");
    const SettingsLocation location = SettingsLocation::find(exe(), "/proc/wordlark-no-such-folder");
    location.createFromSampleIfMissing(); // says so on standard error
    EXPECT_FALSE(std::filesystem::exists(location.iniPath));
}
