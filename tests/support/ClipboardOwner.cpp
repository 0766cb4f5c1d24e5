#include "support/ClipboardOwner.h"

#include "support/AppFixture.h"
#include "support/Desktop.h"
#include "support/Loop.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>
// Xlib's macros clash with gtest's names: after them.
#include <gdk/gdkx.h>

#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Counts the clipboard's changes of owner as this process learns of them (XFixes selection notification).
int& ownerChanges()
{
    static int changes = 0;
    static bool connected = false;
    if (!connected) {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        g_signal_connect(clipboard, "owner-change", G_CALLBACK(+[](GtkClipboard*, GdkEvent*, gpointer) { ++changes; }), nullptr);
        connected = true;
    }
    return changes;
}

void writeAll(int fd, const std::string& text)
{
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw std::runtime_error(std::string("writing to xclip: ") + std::strerror(errno));
        data += written;
        left -= std::size_t(written);
    }
}

// A test that crashes must not leave the clipboard held for the tests after it.
void dieWithParent(gpointer)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The window that owns the clipboard on the X server now (None for no owner): a round trip, so never a notice
// still on its way.
unsigned long clipboardOwnerWindow()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return None;
    return XGetSelectionOwner(gdk_x11_display_get_xdisplay(display), gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
}

// Only the newest owner holds the clipboard; ending an older one changes nothing to wait for.
ClipboardOwner* newestOwner = nullptr;

} // namespace

namespace {
// Whichever window of this program is the active one, if any.
GtkWindow* activeWindowHere()
{
    GtkWindow* active = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !active; item = item->next)
        if (gtk_window_is_active(GTK_WINDOW(item->data)))
            active = GTK_WINDOW(item->data);
    g_list_free(toplevels);
    return active;
}

pid_t startWithInput(const std::vector<const char*>& command, const std::string& input)
{
    std::vector<const char*> argv = command;
    argv.push_back(nullptr);
    GPid pid = 0;
    int inputFd = -1;
    GError* error = nullptr;
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv.data()), nullptr, flags, dieWithParent, nullptr, &pid, &inputFd, nullptr, nullptr, &error)) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error(std::string("starting ") + command[0] + ": " + message);
    }
    writeAll(inputFd, input);
    close(inputFd);
    return pid;
}

// wl-copy, like any Wayland client, may set the clipboard only from a window with the keyboard focus: it maps
// one of its own for a moment. It returns once the compositor has the clipboard (a child of its own serves it);
// when a window of this program had the focus, it gets the focus back and learns of the new owner.
void runWlCopy(const std::vector<const char*>& command, const std::string& input)
{
    GtkWindow* focused = activeWindowHere();
    const int before = ownerChanges();
    const pid_t pid = startWithInput(command, input);
    int status = 0;
    if (!runUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
        ADD_FAILURE() << "wl-copy did not take the clipboard";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "wl-copy failed";
    if (focused && !runUntil([&] { return ownerChanges() > before && gtk_window_is_active(focused); }, 20000))
        ADD_FAILURE() << "the window did not get the focus back from wl-copy";
}
} // namespace

ClipboardOwner::ClipboardOwner(const std::string& text, const std::string& target)
{
    newestOwner = this;
    if (onWayland()) {
        std::vector<const char*> command{"wl-copy"};
        if (!target.empty())
            command.insert(command.end(), {"--type", target.c_str()});
        runWlCopy(command, text);
        return;
    }
    const int before = ownerChanges();
    const unsigned long ownerBefore = clipboardOwnerWindow();
    std::vector<const char*> command{"xclip", "-quiet", "-selection", "clipboard", "-in"};
    if (!target.empty())
        command.insert(command.end(), {"-target", target.c_str()});
    pid_ = startWithInput(command, text);
    // Owned on the server by a window other than the last owner's, and this process has heard of it: a notice
    // of an earlier change is not taken for this one. The limit only bounds a failure.
    if (!runUntil([&] {
            owner_ = clipboardOwnerWindow();
            return owner_ != None && owner_ != ownerBefore && ownerChanges() > before;
        }, 30000))
        ADD_FAILURE() << "xclip did not take the clipboard";
}

ClipboardOwner::~ClipboardOwner()
{
    if (onWayland()) {
        if (newestOwner == this) {
            newestOwner = nullptr;
            runWlCopy({"wl-copy", "--clear"}, "");
        }
        return;
    }
    const int before = ownerChanges();
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    if (newestOwner != this)
        return;
    newestOwner = nullptr;
    if (gdk_display_get_default()
        && !runUntil([&] { return clipboardOwnerWindow() != owner_ && ownerChanges() > before; }, 30000))
        ADD_FAILURE() << "the clipboard kept its owner after xclip ended";
}

void ClipboardOwner::freeze()
{
    if (pid_ == 0)
        ADD_FAILURE() << "an owner that stops answering is made with xclip only (X11)";
    else
        kill(pid_, SIGSTOP);
}

void ClipboardOwner::thaw()
{
    if (pid_ != 0)
        kill(pid_, SIGCONT);
}

// xclip serves the primary selection; on Wayland wl-copy returns once the compositor has it (a child of its own
// serves it).
PrimarySelectionOwner::PrimarySelectionOwner(const std::string& text)
{
    if (onWayland()) {
        runCommand({"wl-copy", "--primary", "--", text});
        return;
    }
    const char* argv[] = {"xclip", "-quiet", "-selection", "primary", "-in", nullptr};
    int input = -1;
    const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL
        | G_SPAWN_STDERR_TO_DEV_NULL);
    g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, flags, dieWithParent, nullptr, &pid_,
        &input, nullptr, nullptr, nullptr);
    static_cast<void>(write(input, text.data(), text.size()));
    close(input);
    const auto heldText = [] {
        const char* argv[] = {"xclip", "-o", "-selection", "primary", nullptr};
        gchar* output = nullptr;
        g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
            nullptr, nullptr, &output, nullptr, nullptr, nullptr);
        std::string held = output ? output : "";
        g_free(output);
        return held;
    };
    EXPECT_TRUE(runUntil([&] { return heldText() == text; }, 20000));
}

PrimarySelectionOwner::~PrimarySelectionOwner()
{
    if (pid_ == 0) {
        runCommand({"wl-copy", "--primary", "--clear"});
        return;
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}
