#pragma once
// The program itself, started as a user starts it: its own copy in a folder of its own (or an installed one),
// in a fresh home, on a session bus of the test's own.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

// A private session bus: the program's starts find each other on it and nothing else.
class SessionBus {
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& address() const { return address_; }

private:
    pid_t pid_ = 0;
    std::string address_;
};

// One started process of the program; the test's main loop runs while it is waited for.
class StartedProgram {
public:
    StartedProgram(pid_t pid, std::string outputPath, std::string errorPath);
    ~StartedProgram(); // ends it, and the processes it started, when it still runs
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the process to end: its exit code, or -1 when it did not end in time or did not exit.
    int waitForExit(int timeoutMs = 20000);
    bool running() const { return !exited_; }
    // What it wrote to its standard output and error.
    std::string output() const;
    std::string errors() const;
    // Its visible window as the display names it (see shownWindowOf), once it has one; empty after timeoutMs.
    std::string waitForWindow(int timeoutMs = 20000) const;

private:
    static void childEnded(int pid, int status, void* self);

    pid_t pid_;
    std::string outputPath_;
    std::string errorPath_;
    bool exited_ = false;
    int status_ = -1;
    unsigned watch_ = 0;
};

// A fresh home (XDG folders inside) and, unless an installed program is given, a copy of the built program.
class ProgramCopy {
public:
    // The built program (the executable and its window part) copied into a folder of its own, with settings
    // (when not empty) beside it.
    explicit ProgramCopy(const std::string& settings);
    // An installed program, used where it is.
    static std::unique_ptr<ProgramCopy> installed(const std::string& executable);
    ~ProgramCopy();
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    const std::string& executable() const { return executable_; }
    const std::string& folder() const { return folder_; }
    // The window part beside a copied executable.
    std::string windowPart() const;
    std::string configHome() const { return folder_ + "/home/config"; }
    std::string dataHome() const { return folder_ + "/home/data"; }
    std::string cacheHome() const { return folder_ + "/home/cache"; }

    // Starts it with the arguments on the bus at busAddress (empty: without a session bus); environment adds
    // to the test's own (an empty value removes the variable).
    std::unique_ptr<StartedProgram> start(const std::vector<std::string>& arguments, const std::string& busAddress,
        const std::map<std::string, std::string>& environment = {}) const;

private:
    ProgramCopy() = default;
    void makeFolders();

    std::string folder_; // removed at the end, with everything in it
    std::string executable_;
    mutable int starts_ = 0;
};

// Where the build put the program.
std::string builtProgram();
