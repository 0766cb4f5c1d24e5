#include "support/OtherProgram.h"

#include "support/AppFixture.h"
#include "support/DragSource.h"
#include "support/Loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>

#include <sys/prctl.h>
#include <sys/wait.h>

namespace {

const char* const otherTitle = "wordlark-tests-other-program";

// A test that crashes must not leave the window behind for the tests after it.
void dieWithParent(gpointer)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

OtherProgram::OtherProgram()
{
    if (onWayland()) {
        // Away from where the tests put their own windows (the shell would put it anywhere).
        waylandWindow_.reset(new DragSource(DragSource::Kind::text, "", DragSource::Owner::otherProgram, 900, 700));
        return;
    }
    const char* argv[] = {"xmessage", "-title", otherTitle, "-geometry", "300x100+700+500", "another program", nullptr};
    GPid pid = 0;
    GError* error = nullptr;
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, flags, dieWithParent, nullptr, &pid, &error)) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("starting xmessage: " + message);
    }
    pid_ = pid;
    const std::string found = runCommand({"xdotool", "search", "--sync", "--onlyvisible", "--name", std::string("^") + otherTitle + "$"});
    windowId_ = found.substr(0, found.find('\n'));
}

OtherProgram::~OtherProgram()
{
    if (waylandWindow_)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

void OtherProgram::activate()
{
    if (waylandWindow_) {
        // Not by a click: a window of the program under test may lie over it.
        waylandWindow_->showAgain();
        return;
    }
    runCommand({"xdotool", "windowactivate", "--sync", windowId_});
}
