#include "support/DragSource.h"

#include "support/Loop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <sys/prctl.h>
#include <sys/wait.h>

DragSource::DragSource(Kind kind, const std::vector<std::string>& data, Owner owner, int x, int y)
    : kind_(kind), data_(data)
{
    if (owner == Owner::thisProgram) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_move(GTK_WINDOW(window_), x, y);
        showHere();
    } else
        startProgram(x, y);
}

void DragSource::showHere()
{
    gtk_window_set_title(GTK_WINDOW(window_), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window_), 160, 80);
    // An event box gives the label the input window a drag source needs.
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new(kind_ == Kind::text ? "drag text" : "drag file"));
    gtk_container_add(GTK_CONTAINER(window_), box);

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    if (kind_ == Kind::text)
        gtk_target_list_add_text_targets(targets, 0);
    else
        gtk_target_list_add_uri_targets(targets, 0);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);

    g_signal_connect(box, "drag-data-get", G_CALLBACK(onDataGet), this);
    g_signal_connect(box, "drag-data-delete", G_CALLBACK(onDataDelete), this);
    g_signal_connect(box, "drag-end", G_CALLBACK(onEnd), this);
    showAndSettle(window_);
    grabPoint_ = centreOf(box);
}

namespace {
// The other program goes with this one, however this one ends.
void dieWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }
}

void DragSource::startProgram(int x, int y)
{
    std::vector<std::string> args{"/usr/bin/python3", WORDLARK_SOURCE_DIR "tests/support/drag_source.py",
        kind_ == Kind::text ? "text" : "file", std::to_string(x), std::to_string(y)};
    args.insert(args.end(), data_.begin(), data_.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int outputFd = -1;
    GError* error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, dieWithParent, nullptr, &pid_,
            nullptr, &outputFd, nullptr, &error)) {
        ADD_FAILURE() << "drag source program: " << error->message;
        g_error_free(error);
        return;
    }
    output_ = g_io_channel_unix_new(outputFd);
    g_io_channel_set_close_on_unref(output_, TRUE);
    outputWatch_ = g_io_add_watch(output_, GIOCondition(G_IO_IN | G_IO_HUP), GIOFunc(onProgramOutput), this);
    awaitProgramWindow(x, y);
}

void DragSource::awaitProgramWindow(int x, int y)
{
    EXPECT_TRUE(runUntil([this] { return ready_; }, 15000)) << "the drag source program shows no window";
    if (ready_ && onWayland()) {
        placeSurface(pid_, "drag source program", titleBar_, {x, y});
        grabPoint_ = {x + grabPoint_.x, y + grabPoint_.y};
    }
    place_ = {x, y};
}

void DragSource::showAgain()
{
    ready_ = false;
    kill(pid_, SIGUSR1);
    awaitProgramWindow(place_.x, place_.y);
}

int DragSource::onProgramOutput(GIOChannel* channel, int condition, void* self)
{
    auto* source = static_cast<DragSource*>(self);
    if (condition & G_IO_IN) {
        gchar* line = nullptr;
        if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) == G_IO_STATUS_NORMAL && line) {
            source->takeLine(line);
            g_free(line);
            return TRUE;
        }
    }
    source->outputWatch_ = 0;
    return FALSE;
}

void DragSource::takeLine(const std::string& line)
{
    char action[16] = "";
    if (std::sscanf(line.c_str(), "ready %d %d %d %d", &grabPoint_.x, &grabPoint_.y, &titleBar_.x, &titleBar_.y) == 4)
        ready_ = true;
    else if (std::sscanf(line.c_str(), "ended %15s %d", action, &deleteRequests_) == 2) {
        finalAction_ = action;
        ++dragsEnded_;
    }
}

DragSource::~DragSource()
{
    if (window_)
        gtk_widget_destroy(window_);
    if (outputWatch_)
        g_source_remove(outputWatch_);
    if (output_)
        g_io_channel_unref(output_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        g_spawn_close_pid(pid_);
    }
}

void DragSource::onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer self)
{
    auto* source = static_cast<DragSource*>(self);
    std::string& data = source->data_[std::min(source->served_++, source->data_.size() - 1)];
    if (source->kind_ == Kind::text) {
        gtk_selection_data_set_text(selection, data.c_str(), -1);
    } else {
        gchar* uris[] = {data.data(), nullptr};
        gtk_selection_data_set_uris(selection, uris);
    }
}

void DragSource::onDataDelete(GtkWidget*, GdkDragContext*, gpointer self) { ++static_cast<DragSource*>(self)->deleteRequests_; }

void DragSource::onEnd(GtkWidget*, GdkDragContext* context, gpointer self)
{
    auto* source = static_cast<DragSource*>(self);
    const GdkDragAction action = gdk_drag_context_get_selected_action(context);
    source->finalAction_ = action == GDK_ACTION_COPY ? "copy"
        : action == GDK_ACTION_MOVE                 ? "move"
        : action == 0                               ? "none"
                                                    : "other";
    ++source->dragsEnded_;
}

void showAndSettle(GtkWidget* window)
{
    gtk_widget_show_all(window);
    runUntil([window] { return gtk_widget_get_mapped(window); }, 5000);
    runFor(400); // the window manager places and the page lays out
}

namespace {
struct ChildExit {
    bool done = false;
    int status = 0;
};

void onChildExit(GPid child, gint status, gpointer result)
{
    auto* exit = static_cast<ChildExit*>(result);
    exit->done = true;
    exit->status = status;
    g_spawn_close_pid(child);
}
}

bool dragAlong(ScreenPoint from, const std::vector<ScreenPoint>& path)
{
    std::vector<std::string> args{"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y), "sleep",
        "0.2", "mousedown", "1"};
    ScreenPoint at = from;
    for (const ScreenPoint& to : path) {
        constexpr int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            args.insert(args.end(), {"sleep", "0.05", "mousemove", std::to_string(at.x + (to.x - at.x) * i / steps),
                                        std::to_string(at.y + (to.y - at.y) * i / steps)});
        }
        args.insert(args.end(), {"sleep", "0.3"});
        at = to;
    }
    args.insert(args.end(), {"mouseup", "1"});

    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    GPid pid = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr, &pid, &error)) {
        g_error_free(error);
        return false;
    }
    ChildExit exit;
    const guint watch = g_child_watch_add(pid, onChildExit, &exit);
    const bool finished = runUntil([&] { return exit.done; }, 30000);
    if (!finished)
        g_source_remove(watch);
    runFor(300); // the drop's last messages
    return finished && g_spawn_check_wait_status(exit.status, nullptr);
}
