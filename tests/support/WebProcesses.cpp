/*
 * Finds the web processes below this program by scanning /proc and sends them a signal. Each
 * numeric entry is checked by name first, then by climbing its chain of parents.
 */
#include "support/WebProcesses.h"

#include <filesystem>
#include <fstream>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace {
// The process's parent and name from /proc/PID/stat ("pid (name) state ppid ...").
bool readStat(pid_t pid, pid_t& parent, std::string& name)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return false;
    const auto open = text.find('(');
    // The name may itself contain parentheses, so the last ")" ends it: "42 (a) b) S 7" gives the
    // name "a) b" and parent 7.
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
        return false;
    name = text.substr(open + 1, close - open - 1);
    char state = 0;
    return std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2;
}

bool descendsFromUs(pid_t pid)
{
    std::string name;
    // Climbs through processes in between, and stops at pid 1 or at a process that has gone.
    for (pid_t parent = 0; pid > 1 && readStat(pid, parent, name); pid = parent)
        if (parent == getpid())
            return true;
    return false;
}
}

int signalWebProcesses(int signal)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string file = entry.path().filename();
        if (file.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::stoi(file);
        pid_t parent = 0;
        std::string name;
        // Linux cuts the name in stat to 15 characters, so "WebKitWebProcess" appears without its
        // last letter.
        if (readStat(pid, parent, name) && name.rfind("WebKitWebProces", 0) == 0 && descendsFromUs(pid)) {
            kill(pid, signal);
            ++count;
        }
    }
    return count;
}
