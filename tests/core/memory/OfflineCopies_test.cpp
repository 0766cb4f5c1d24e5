/*
 * Checks a size-limited folder of saved pages, looking both at what the store finds and at the
 * files on disk. Site and word together form the key of a copy, and the file's modification time
 * serves as its age. The tests set that time back instead of waiting, to decide which copies or
 * unfinished writes count as old.
 */
#include "memory/OfflineCopies.h"

#include "core/CoreTestSupport.h"

namespace {
namespace fs = std::filesystem;

class OfflineCopiesTest : public testing::Test {
protected:
    std::string folder() const { return home_.file("cache/wordlark/offline"); }
    // Makes the copy look saved that many minutes ago.
    void age(const OfflineCopies& copies, const std::string& site, const std::string& word, int minutes)
    {
        // The copy must exist, because the result of find is used without a check.
        fs::last_write_time(copies.find(site, word)->path, fs::file_time_type::clock::now() - std::chrono::minutes(minutes));
    }

    TempFolder home_;
};
}

TEST_F(OfflineCopiesTest, ACopyIsFoundForItsSiteAndWordOnlyAndStaysInsideItsFolder)
{
    OfflineCopies copies(folder(), 1 << 20);
    EXPECT_FALSE(copies.find("English", "cat"));
    ASSERT_TRUE(copies.save("English", "cat", "MIME-Version: 1.0\r\n\r\ncat"));
    // The word comes from outside and may look like a path; its file must still lie directly in
    // the folder, as the parent_path check below shows.
    ASSERT_TRUE(copies.save("English", "../../evil/name", "other"));

    const auto found = copies.find("English", "cat");
    ASSERT_TRUE(found);
    EXPECT_EQ("MIME-Version: 1.0\r\n\r\ncat", readBytes(found->path));
    EXPECT_NEAR(double(std::time(nullptr)), double(found->savedTime), 5.0);
    EXPECT_FALSE(copies.find("English", "Cat"));
    EXPECT_FALSE(copies.find("国語", "cat"));
    EXPECT_EQ(fs::path(folder()), fs::path(copies.find("English", "../../evil/name")->path).parent_path());
    EXPECT_EQ(2, std::distance(fs::directory_iterator(folder()), {})); // no part files left behind

    // Saving under the same site and word replaces the copy instead of adding a second one.
    ASSERT_TRUE(copies.save("English", "cat", "newer"));
    EXPECT_EQ("newer", readBytes(copies.find("English", "cat")->path));
    copies.remove("English", "cat");
    EXPECT_FALSE(copies.find("English", "cat"));
    EXPECT_TRUE(copies.find("English", "../../evil/name"));
    copies.clear();
    EXPECT_EQ(0u, copies.totalBytes());
}

TEST_F(OfflineCopiesTest, TheOldestCopiesGoFirstToKeepWithinTheLimit)
{
    OfflineCopies copies(folder(), 3000);
    const std::string page(1000, 'x');
    for (const char* word : {"one", "two", "three"})
        ASSERT_TRUE(copies.save("English", word, page));
    // By age the order is two, three, one, unlike the order of saving, so dropping the first one
    // saved would fail the test.
    age(copies, "English", "one", 30);
    age(copies, "English", "two", 50);
    age(copies, "English", "three", 40);

    // Four pages make 4000 bytes. Dropping "two" brings that to 3000, which is allowed because the
    // limit itself still fits.
    ASSERT_TRUE(copies.save("English", "four", page));
    EXPECT_FALSE(copies.find("English", "two"));
    EXPECT_TRUE(copies.find("English", "one") && copies.find("English", "three") && copies.find("English", "four"));
    EXPECT_LE(copies.totalBytes(), 3000u);

    // A copy that alone passes the limit is not kept, and takes nothing with it.
    EXPECT_FALSE(copies.save("English", "huge", std::string(3001, 'x')));
    EXPECT_FALSE(copies.find("English", "huge"));
    EXPECT_EQ(3000u, copies.totalBytes());

    // With a limit of 0 even a single byte is too much.
    copies.setLimit(0);
    EXPECT_FALSE(copies.save("English", "five", "x"));
}

TEST_F(OfflineCopiesTest, PartsOfWritesCutShortAreSweptWhenOld)
{
    fs::create_directories(folder());
    const std::string old = folder() + "/.part-old";
    const std::string fresh = folder() + "/.part-fresh";
    writeBytes(old, "half");
    writeBytes(fresh, "being written");
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1));

    OfflineCopies copies(folder(), 1 << 20);
    ASSERT_TRUE(copies.save("English", "cat", "page"));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh)); // perhaps another running copy's write
    // A leftover part must never be taken for a finished copy.
    EXPECT_FALSE(copies.find("English", "half"));
}
