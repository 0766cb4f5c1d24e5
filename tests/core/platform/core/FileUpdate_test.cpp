#include "platform/core/FileUpdate.h"

#include "platform/core/IniFile.h"
#include "platform/core/RedoRecord.h"

#include "CoreTestSupport.h"

#include <filesystem>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {
// Runs a command to its end (as nobody when unprivileged); gives its wait status (-1 when it could not run) and what
// it wrote to stdout.
int runCommand(const std::vector<std::string>& command, std::string* output = nullptr, bool unprivileged = false)
{
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gint status = -1;
    const GSpawnChildSetupFunc setUp = [](gpointer) {
        if (!dropPrivileges())
            ::_exit(cannotDropPrivileges);
    };
    const bool ran = g_spawn_sync(nullptr, argv.data(), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), unprivileged ? setUp : nullptr, nullptr, &out,
        nullptr, &status, nullptr);
    if (output)
        *output = out ? out : "";
    g_free(out);
    return ran ? status : -1;
}

// The system calls of a write that settings_writer makes, each as strace counts it for an injection: its name and
// which call of that name it is since the process started. getppid() marks the write's start and end.
std::vector<std::pair<std::string, int>> systemCallsOfTheWrite(const std::vector<std::string>& writer,
    const std::string& log, bool unprivileged)
{
    std::vector<std::string> command{"strace", "-qq", "-o", log, "--"};
    command.insert(command.end(), writer.begin(), writer.end());
    EXPECT_EQ(0, runCommand(command, nullptr, unprivileged)) << "strace is needed (tools/install-deps.sh)";
    std::istringstream lines(readBytes(log));
    std::map<std::string, int> counts;
    std::vector<std::pair<std::string, int>> calls;
    int markers = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        if (paren == std::string::npos || paren == 0 || line[0] == '+' || line[0] == '-')
            continue;
        const std::string name = line.substr(0, paren);
        const int count = ++counts[name];
        if (name == "getppid")
            ++markers;
        else if (markers == 1)
            calls.emplace_back(name, count);
    }
    EXPECT_EQ(2, markers);
    return calls;
}

std::map<std::string, std::string> attributesOf(const std::string& path)
{
    std::map<std::string, std::string> attributes;
    std::vector<char> names(65536);
    const ssize_t size = ::listxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
        std::vector<char> value(65536);
        const ssize_t got = ::getxattr(path.c_str(), names.data() + at, value.data(), value.size());
        attributes[names.data() + at] = got < 0 ? "?" : std::string(value.data(), static_cast<std::size_t>(got));
    }
    return attributes;
}
} // namespace

class FileUpdateTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1)); }
    void TearDown() override { ::unsetenv("XDG_STATE_HOME"); }

    TempFolder folder_;
    TempFolder state_;
    std::string path_ = folder_.file("wordlark.ini");
};

// A file with a second name, or in a folder that the writer may not write, is written in place. Killed at any of the
// write's system calls in turn, the writer leaves the file old or new as the next reader sees it, and no record of
// the write behind, whether it kept that beside the file or in the state folder.
TEST_F(FileUpdateTest, AWriteInPlaceKilledAtAnySystemCallLeavesTheOldFileOrTheNew)
{
    std::string sites = "[Sites]\nNumSites=1\n";
    for (int n = 0; n < 4000; ++n)
        sites += "Site" + std::to_string(n) + ".Name=\xE8\xBE\x9E\xE6\x9B\xB8" + std::to_string(n) + "\n";
    sites += "Site0.URL=https://example.org/?q=*"; // the last line, without a line end
    const std::string note(600, 'n');
    const std::string before = "[Behavior]\nCallScript=1\nNote=" + note + "\nZoom=100\n" + sites;
    const std::string shorter = "[Behavior]\nCallScript=1\nNote=short\nZoom=100\n" + sites;
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        std::string oldValue;
        std::string after;
        bool unprivileged; // written by nobody in a folder of root's, else by root into a file with two names
    };
    const Case cases[] = {
        {"a longer file", "WindowWidth", "800", "",
            "[Behavior]\nCallScript=1\nNote=" + note + "\nZoom=100\nWindowWidth=800\n" + sites, false},
        {"a shorter file", "Note", "short", note, shorter, false},
        {"the same length", "CallScript", "0", "1",
            "[Behavior]\nCallScript=0\nNote=" + note + "\nZoom=100\n" + sites, false},
        {"a shorter file, its record in the state folder", "Note", "short", note, shorter, true},
    };
    TempFolder scratch("/tmp"); // where nobody may go
    ASSERT_EQ(0, ::chmod(scratch.path().c_str(), 0755));
    // A copy of the writer that nobody can run wherever the build is (a checkout may sit in a private folder).
    const std::string writerProgram = scratch.file("settings_writer");
    std::filesystem::copy_file(SETTINGS_WRITER, writerProgram);
    ASSERT_EQ(0, ::chmod(writerProgram.c_str(), 0755));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && ::geteuid() != 0)
            continue;
        const std::string folder = scratch.file(c.name);
        const std::string state = folder + " state";
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
        ASSERT_EQ(0, ::mkdir(state.c_str(), 0777));
        ASSERT_EQ(0, ::chmod(state.c_str(), 0777));
        writeBytes(folder + " strace.log", "");
        ASSERT_EQ(0, ::chmod((folder + " strace.log").c_str(), 0666));
        ASSERT_EQ(0, ::setenv("XDG_STATE_HOME", state.c_str(), 1));
        const std::string path = folder + "/wordlark.ini";
        writeBytes(path, before);
        ASSERT_EQ(0, ::chmod(path.c_str(), 0666));
        if (c.unprivileged)
            ASSERT_EQ(0, ::chmod(folder.c_str(), 0555));
        else
            std::filesystem::create_hard_link(path, folder + "/other-name.ini");
        const std::vector<std::string> writer{writerProgram, path, "Behavior", c.key, c.value};
        const auto calls = systemCallsOfTheWrite(writer, folder + " strace.log", c.unprivileged);
        ASSERT_EQ(c.after, readBytes(path));
        EXPECT_GT(calls.size(), 10u);
        for (const auto& [name, count] : calls) {
            SCOPED_TRACE(name + " #" + std::to_string(count));
            writeBytes(path, before);
            std::vector<std::string> command{"strace", "-qq", "-o", "/dev/null", "-e",
                "inject=" + name + ":signal=KILL:when=" + std::to_string(count), "--"};
            command.insert(command.end(), writer.begin(), writer.end());
            const int status = runCommand(command, nullptr, c.unprivileged);
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "not killed";
            const std::string value = IniFile(path).ReadString("Behavior", c.key, "");
            const std::string now = readBytes(path);
            EXPECT_TRUE(now == before || now == c.after) << "a mixed file of " << now.size() << " bytes";
            EXPECT_EQ(now == c.after ? c.value : c.oldValue, value);
            EXPECT_EQ(c.unprivileged ? 1 : 2, std::distance(std::filesystem::directory_iterator(folder), {}));
            EXPECT_FALSE(std::filesystem::exists(state + "/wordlark") && !std::filesystem::is_empty(state + "/wordlark"));
        }
        ASSERT_EQ(0, ::chmod(folder.c_str(), 0755)); // so that the scratch folder can go
    }
    ASSERT_EQ(0, ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1));
}

namespace {
// How an editor saves, at the moment the program has read the file and not yet written it.
enum class Save {
    EmptiedBefore,       // in place: emptied before the program reads it, its text written after the program's write
    InPlace,             // in place, whole
    EmptiedMeanwhile,    // in place: emptied meanwhile, its text written after the program's write
    NewFile,             // the old file renamed to a backup, a new file written
    NewFileAfterAWhile,  // the same, the new file appearing from another thread at any moment
    Replaced,            // a temporary file renamed over it
};
}

// Whatever the order, an editor's save that overlaps a write leaves the editor's text, with or without the
// program's key, and never the program's key alone.
TEST_F(FileUpdateTest, AnEditorsSaveDuringAWriteKeepsTheEditorsText)
{
    std::string programs = "; by the program\n[Behavior]\n";
    std::string editors = "; by hand\n[Behavior]\n";
    for (int n = 0; n < 100; ++n) {
        programs += "P" + std::to_string(n) + "=" + std::to_string(n) + "\n";
        editors += "E" + std::to_string(n) + "=" + std::to_string(n) + "\n";
    }
    const std::string withKey = editors + "Zoom=90\n";
    const struct {
        const char* name;
        Save save;
        bool keyKept;
    } cases[] = {
        {"in place, emptied before the read", Save::EmptiedBefore, false},
        {"in place", Save::InPlace, true},
        {"in place, emptied meanwhile", Save::EmptiedMeanwhile, false},
        {"by a new file", Save::NewFile, true},
        {"by a new file, appearing later", Save::NewFileAfterAWhile, true},
        {"by a replacement", Save::Replaced, true},
    };
    const std::string backup = path_ + "~";
    const std::string prepared = folder_.file("prepared");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path_, programs);
        int editor = -1;
        if (c.save == Save::EmptiedBefore)
            editor = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
        std::thread late;
        bool saved = false;
        updateFile(path_, [&](const std::string& bytes) {
            if (!saved) {
                saved = true;
                switch (c.save) {
                case Save::EmptiedBefore:
                    break;
                case Save::InPlace:
                    writeBytes(path_, editors);
                    break;
                case Save::EmptiedMeanwhile:
                    editor = ::open(path_.c_str(), O_WRONLY | O_TRUNC);
                    break;
                case Save::NewFile:
                    ::rename(path_.c_str(), backup.c_str());
                    writeBytes(path_, editors);
                    ::unlink(backup.c_str());
                    break;
                case Save::NewFileAfterAWhile:
                    writeBytes(prepared, editors);
                    ::rename(path_.c_str(), backup.c_str());
                    late = std::thread([&] {
                        ::link(prepared.c_str(), path_.c_str()); // appears whole, whenever this runs
                        ::unlink(prepared.c_str());
                        ::unlink(backup.c_str());
                    });
                    break;
                case Save::Replaced:
                    writeBytes(prepared, editors);
                    ::rename(prepared.c_str(), path_.c_str());
                    break;
                }
            }
            return editForValue(bytes, "Behavior", "Zoom", "90");
        });
        if (late.joinable())
            late.join();
        if (editor >= 0) {
            writeToFd(editor, editors);
            ::close(editor);
        }
        EXPECT_EQ(c.keyKept ? withKey : editors, readBytes(path_));
        EXPECT_EQ(1u, folder_.entryCount());
    }
}

// A replacement carries the file's mode, owner, access list and every other extended attribute, and adds none: the
// file's access never widens.
TEST_F(FileUpdateTest, AReplacementKeepsTheFilesAccessListAndAttributesAndAddsNone)
{
    const struct {
        const char* name;
        std::vector<std::vector<std::string>> setUp; // commands, with FILE and FOLDER for the paths
    } cases[] = {
        {"an access list and a note", {{"setfacl", "-m", "u:daemon:rw", "FILE"}, {"setfattr", "-n", "user.note", "-v", "mine", "FILE"}}},
        {"an access list without group rights", {{"setfacl", "-m", "u:daemon:r,g::-,m::r", "FILE"}}},
        {"none, in a folder whose default access list would give one",
            {{"setfacl", "-d", "-m", "u:daemon:rw", "FOLDER"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string path = folder.file("wordlark.ini");
        writeBytes(path, "[Behavior]\nZoom=100\n");
        ASSERT_EQ(0, ::chmod(path.c_str(), 0600));
        for (std::vector<std::string> command : c.setUp) {
            for (std::string& word : command) {
                if (word == "FILE")
                    word = path;
                if (word == "FOLDER")
                    word = folder.path();
            }
            ASSERT_EQ(0, runCommand(command)) << command.front() << " is needed (tools/install-deps.sh)";
        }
        struct stat was {};
        ASSERT_EQ(0, ::stat(path.c_str(), &was));
        const std::map<std::string, std::string> attributes = attributesOf(path);
        IniFile(path).WriteInteger("Behavior", "Zoom", 90);
        EXPECT_EQ("[Behavior]\nZoom=90\n", readBytes(path));
        struct stat now {};
        ASSERT_EQ(0, ::stat(path.c_str(), &now));
        EXPECT_EQ(was.st_mode, now.st_mode);
        EXPECT_EQ(was.st_uid, now.st_uid);
        EXPECT_EQ(was.st_gid, now.st_gid);
        EXPECT_EQ(attributes, attributesOf(path));
        EXPECT_EQ(1u, folder.entryCount());
    }
}

// A write in place cut short leaves its record beside the file. The next read finishes the write from a whole record
// that fits the file; a record cut short or damaged, or one that no longer fits the file because someone else
// changed it since, is dropped and the file stays as it is.
TEST_F(FileUpdateTest, TheNextReadFinishesACutWriteFromItsRecordOrDropsARecordThatDoesNotFit)
{
    std::string sites;
    for (int n = 0; n < 300; ++n)
        sites += "Site" + std::to_string(n) + ".Name=" + std::to_string(n) + "\n";
    const std::string before = "[Behavior]\nZoom=100\n[Sites]\n" + sites;
    const std::string after = "[Behavior]\nZoom=100\nWindowWidth=800\n[Sites]\n" + sites;
    const std::size_t offset = std::string("[Behavior]\nZoom=100\n").size();
    const std::string half = after.substr(0, before.size() / 2) + before.substr(before.size() / 2);
    const std::string record = folder_.file(".wordlark.ini.wlredo");
    const struct {
        const char* name;
        std::string file;                              // as the cut write left it
        std::function<std::string(std::string)> spoil; // the record's bytes
        std::function<std::string(std::string)> edit;  // what someone else made of the file since
        std::string read;                              // the file after the next read
    } cases[] = {
        {"killed before its first byte", before, {}, {}, after},
        {"killed half-way", half, {}, {}, after},
        {"killed after its last byte", after, {}, {}, after},
        {"a record cut short", half, [](std::string r) { return r.substr(0, r.size() - 100); }, {}, half},
        {"a damaged record", before, [](std::string r) { r[r.size() - 200] ^= 1; return r; }, {}, before},
        {"a record of another file", before,
            [](std::string r) { return RedoRecord::decode(r) ? r.replace(r.find("inode=") + 6, 1, "0") : r; }, {},
            before},
        {"edited at its start since", half, {}, [](std::string f) { return "; edited\n" + f; }, "; edited\n" + half},
        {"edited at its end since", before, {}, [](std::string f) { return f + "; more\n"; }, before + "; more\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path_, before);
        struct stat info {};
        ASSERT_EQ(0, ::stat(path_.c_str(), &info));
        std::string bytes = RedoRecord::of(info, before, after, offset).encode();
        if (c.spoil)
            bytes = c.spoil(bytes);
        writeBytes(record, bytes);
        writeBytes(path_, c.edit ? c.edit(c.file) : c.file); // the same file, written over
        const bool hasWidth = c.read.find("\nWindowWidth=800\n") != std::string::npos;
        EXPECT_EQ(hasWidth ? "800" : "", IniFile(path_).ReadString("Behavior", "WindowWidth", ""));
        EXPECT_EQ(c.read, readBytes(path_));
        EXPECT_FALSE(std::filesystem::exists(record));
    }
}
