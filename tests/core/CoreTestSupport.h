#pragma once
// Files and processes for the tests of the logic.
#include "platform/core/ExePath.h"
#include "settings/Preferences.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// A fresh folder (in the system's temporary folder, or beside the test executable where scripts are looked up),
// removed with everything in it at the end.
class TempFolder {
public:
    explicit TempFolder(const std::string& parent = g_get_tmp_dir())
    {
        std::string pattern = parent + "/wordlark-test-XXXXXX";
        if (g_mkdtemp(pattern.data()))
            path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "cannot create a folder in " << parent;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The folder's name as seen from the executable's folder.
    std::string name() const { return std::filesystem::path(path_).filename().string(); }
    std::size_t entryCount() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }

private:
    std::string path_;
};

// Runs body in a child process and gives its exit code (-1 when it did not exit normally). What the child writes to
// the given descriptor comes back in childOutput.
inline int runInChild(const std::function<int(int outputFd)>& body, std::string* childOutput = nullptr)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const int code = body(pipeFds[1]);
        ::close(pipeFds[1]);
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    std::string output;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    if (childOutput)
        *childOutput = output;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code of runUnprivileged's child when it could not give up root.
constexpr int cannotDropPrivileges = 99;

// In a child process: as root (as the tests run in CI), becomes nobody, so that what the child may touch is what any
// user may. Its folders must be reachable by nobody (under /tmp, with open modes). False when that failed.
inline bool dropPrivileges()
{
    if (::geteuid() != 0)
        return true;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::setgroups(0, nullptr) == 0 && ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) == 0
        && ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) == 0 && ::geteuid() != 0;
}

// Runs body like runInChild, after dropPrivileges.
inline int runUnprivileged(const std::function<int(int outputFd)>& body, std::string* childOutput = nullptr)
{
    return runInChild([&](int out) { return dropPrivileges() ? body(out) : cannotDropPrivileges; }, childOutput);
}

inline void writeToFd(int fd, const std::string& text)
{
    static_cast<void>(::write(fd, text.data(), text.size()));
}

// The settings file that the program's store (Preferences::forThisProgram) reads: beside the test executable, named
// like it. Each test runs in
// its own process, but ctest may run several at once, so they take turns on that file through a lock.
class ExeSideSettings : public testing::Test {
protected:
    void SetUp() override
    {
        lockFd_ = ::open((exeDirectory() + "/core_tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(lockFd_, 0);
        ASSERT_EQ(0, ::flock(lockFd_, LOCK_EX));
        std::filesystem::remove(settingsPath());
    }
    void TearDown() override
    {
        std::filesystem::remove(settingsPath());
        if (lockFd_ >= 0)
            ::close(lockFd_);
    }

    static std::string settingsPath() { return changeFileExt(exeName(), ".ini"); }
    void writeSettings(const std::string& bytes) { writeBytes(settingsPath(), bytes); }

private:
    int lockFd_ = -1;
};
