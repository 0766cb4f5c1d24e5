#include "support/ProgramCopy.h"

#include "support/AppFixture.h"
#include "support/Desktop.h"
#include "support/Loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string freshFolder()
{
    std::string pattern = std::string(g_get_tmp_dir()) + "/wordlark-program-XXXXXX";
    if (!g_mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot create " << pattern;
    return pattern;
}

struct Redirection {
    std::string output;
    std::string errors;
};

// In the child: its own process group (so that it and what it starts can be ended together), the output into
// files, and no life beyond the test's.
void prepareChild(gpointer data)
{
    const auto* redirection = static_cast<const Redirection*>(data);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int out = open(redirection->output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(redirection->errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
}
}

std::string builtProgram() { return WORDLARK_EXE; }

SessionBus::SessionBus()
{
    gchar* output = nullptr;
    gint status = 0;
    const char* argv[] = {"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1", nullptr};
    if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output,
            nullptr, &status, nullptr)
        || !g_spawn_check_wait_status(status, nullptr)) {
        ADD_FAILURE() << "cannot start a session bus";
        g_free(output);
        return;
    }
    std::istringstream lines(output);
    g_free(output);
    lines >> address_ >> pid_;
}

SessionBus::~SessionBus()
{
    if (pid_ > 0)
        kill(pid_, SIGTERM);
}

StartedProgram::StartedProgram(pid_t pid, std::string outputPath, std::string errorPath)
    : pid_(pid), outputPath_(std::move(outputPath)), errorPath_(std::move(errorPath)),
      watch_(g_child_watch_add(pid, GChildWatchFunc(childEnded), this))
{
}

StartedProgram::~StartedProgram()
{
    if (!exited_) {
        kill(-pid_, SIGTERM);
        if (waitForExit(10000) < 0 && !exited_) {
            kill(-pid_, SIGKILL);
            waitForExit(5000);
        }
    }
    if (!exited_)
        g_source_remove(watch_);
}

void StartedProgram::childEnded(int, int status, void* self)
{
    auto* program = static_cast<StartedProgram*>(self);
    program->exited_ = true;
    program->status_ = status;
}

int StartedProgram::waitForExit(int timeoutMs)
{
    if (!runUntil([&] { return exited_; }, timeoutMs))
        return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

std::string StartedProgram::output() const { return readFile(outputPath_); }

std::string StartedProgram::errors() const { return readFile(errorPath_); }

std::string StartedProgram::waitForWindow(int timeoutMs) const
{
    std::string window;
    runUntil([&] {
        window = shownWindowOf(pid_);
        if (window.empty())
            runFor(50);
        return !window.empty();
    }, timeoutMs);
    return window;
}

ProgramCopy::ProgramCopy(const std::string& settings)
{
    makeFolders();
    std::filesystem::create_directories(folder_ + "/app");
    executable_ = folder_ + "/app/wordlark";
    std::filesystem::copy_file(builtProgram(), executable_);
    std::filesystem::copy_file(WORDLARK_UI_MODULE, windowPart());
    std::filesystem::copy(WORDLARK_PAGE_EXTENSION_DIR, folder_ + "/app/web-extension");
    if (!settings.empty())
        std::ofstream(folder_ + "/app/wordlark.ini", std::ios::binary) << settings;
}

std::string ProgramCopy::windowPart() const
{
    return folder_ + "/app/" + std::filesystem::path(WORDLARK_UI_MODULE).filename().string();
}

std::unique_ptr<ProgramCopy> ProgramCopy::installed(const std::string& executable)
{
    std::unique_ptr<ProgramCopy> copy(new ProgramCopy);
    copy->makeFolders();
    copy->executable_ = executable;
    return copy;
}

void ProgramCopy::makeFolders()
{
    folder_ = freshFolder();
    for (const std::string& folder : {configHome(), dataHome(), cacheHome()})
        std::filesystem::create_directories(folder);
}

ProgramCopy::~ProgramCopy()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::unique_ptr<StartedProgram> ProgramCopy::start(const std::vector<std::string>& arguments,
    const std::string& busAddress, const std::map<std::string, std::string>& environment) const
{
    gchar** env = g_get_environ();
    std::map<std::string, std::string> changes = {{"XDG_CONFIG_HOME", configHome()}, {"XDG_DATA_HOME", dataHome()},
        {"XDG_CACHE_HOME", cacheHome()}, {"DBUS_SESSION_BUS_ADDRESS", busAddress}};
    for (const auto& [name, value] : environment)
        changes[name] = value;
    for (const auto& [name, value] : changes)
        env = value.empty() ? g_environ_unsetenv(env, name.c_str()) : g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
    std::vector<char*> argv{const_cast<char*>(executable_.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int number = ++starts_;
    Redirection redirection{folder_ + "/out" + std::to_string(number), folder_ + "/err" + std::to_string(number)};
    GPid pid = 0;
    GError* error = nullptr;
    const bool started = g_spawn_async(folder_.c_str(), argv.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, prepareChild,
        &redirection, &pid, &error);
    g_strfreev(env);
    if (!started) {
        ADD_FAILURE() << executable_ << ": " << error->message;
        g_error_free(error);
        return nullptr;
    }
    return std::make_unique<StartedProgram>(pid, redirection.output, redirection.errors);
}
