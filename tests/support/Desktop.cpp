/*
 * Finds, moves and activates windows for tests on both displays, branching on onWayland(). On X11
 * the answers come from xdotool, GDK and the window manager. On Wayland they come from parsing
 * Weston's scene graph, because a client is not told its own position. A point in a widget becomes
 * a screen point by adding its offset in the window, the window's origin from GDK, and the surface
 * position, which is zero on X11. Waits go through runUntil, and a wait that runs out records a
 * test failure without stopping the test.
 */
#include "support/Desktop.h"

#include "support/AppFixture.h"
#include "support/DragSource.h"
#include "support/Loop.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>
// Xlib's macros clash with gtkmm's and gtest's names: after them.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <cstdio>
#include <optional>
#include <sstream>

#include <unistd.h>

// With no display open the type check gives false, so callers then take the X11 branch.
bool onWayland() { return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()); }

namespace {
struct WestonWindow {
    std::string id; // "surface N"
    pid_t pid = 0;
    std::string title;
    ScreenPoint position{0, 0}; // in Weston's screen
};

// The compositor's own account of its top-level windows, top-most first ("weston-debug scene-graph"): per
// window a line
//   View 3 (role xdg_toplevel, PID 2196, surface ID 18, top-level window 'Title' of app, 0x...):
// and below it "position: (327, 676) -> (679, 965)".
std::vector<WestonWindow> westonWindows()
{
    std::vector<WestonWindow> windows;
    std::istringstream graph(runCommand({"weston-debug", "scene-graph"}));
    // True between a window's header line and its position line.
    bool inWindow = false;
    for (std::string line; std::getline(graph, line);) {
        if (line.find("View ") != std::string::npos) {
            WestonWindow window;
            int surface = 0;
            const std::size_t role = line.find("(role xdg_toplevel, ");
            const std::size_t titleAt = line.find(" window '");
            // Each "View" line decides this afresh, so the position of a view with another role is
            // not written into the window before it.
            inWindow = role != std::string::npos && titleAt != std::string::npos
                && std::sscanf(line.c_str() + role, "(role xdg_toplevel, PID %d, surface ID %d", &window.pid, &surface) == 2;
            if (inWindow) {
                window.id = "surface " + std::to_string(surface);
                // The 9 is the length of " window '". Searching for the closing quote from the end
                // keeps an apostrophe inside the title.
                window.title = line.substr(titleAt + 9, line.rfind('\'') - titleAt - 9);
                windows.push_back(window);
            }
        } else if (inWindow) {
            // Once both numbers are read the flag drops, so later lines leave this window alone:
            // "position: (327, 676) -> (679, 965)" stores 327, 676.
            inWindow = std::sscanf(line.c_str(), " position: (%d, %d)", &windows.back().position.x, &windows.back().position.y) != 2;
        }
    }
    return windows;
}

// The title must match whole, and of several equal ones the top-most wins.
std::optional<ScreenPoint> findInSceneGraph(pid_t pid, const std::string& title)
{
    for (const WestonWindow& window : westonWindows())
        if (window.pid == pid && window.title == title)
            return window.position;
    return std::nullopt;
}

std::vector<std::string> xdotoolWindows(const std::vector<std::string>& search)
{
    std::vector<std::string> argv{"xdotool", "search", "--onlyvisible"};
    argv.insert(argv.end(), search.begin(), search.end());
    std::vector<char*> args;
    // These pointers lead into argv's strings, so argv must stay unchanged until the command has
    // run.
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    // xdotool fails when it finds none: not an error here.
    gchar* output = nullptr;
    g_spawn_sync(nullptr, args.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, &output, nullptr, nullptr, nullptr);
    std::istringstream lines(output ? output : "");
    g_free(output);
    std::vector<std::string> windows;
    for (std::string window; lines >> window;)
        windows.push_back(window);
    return windows;
}

// Where Weston's screen begins on the X screen (tools/with-weston): inside the window manager's frame.
ScreenPoint westonOrigin()
{
    ScreenPoint origin{0, 0};
    // Without the variable the origin stays 0, 0; a value of "4,24" gives x 4, y 24.
    if (const char* value = g_getenv("WORDLARK_WESTON_ORIGIN"))
        std::sscanf(value, "%d,%d", &origin.x, &origin.y);
    return origin;
}
}

ScreenPoint surfacePosition(pid_t pid, const std::string& title)
{
    if (!onWayland())
        return {0, 0};
    std::optional<ScreenPoint> at;
    // The predicate keeps its last result in at, so the position needs no second query after the
    // wait.
    if (!runUntil([&] { return (at = findInSceneGraph(pid, title)).has_value(); }, 10000))
        ADD_FAILURE() << "Weston shows no window '" << title << "' of process " << pid;
    const ScreenPoint inWeston = at.value_or(ScreenPoint{0, 0});
    // With an origin of 4, 24, a window at 327, 676 in Weston is at 331, 700 on the X screen.
    return {westonOrigin().x + inWeston.x, westonOrigin().y + inWeston.y};
}

bool compositorOffers(const char* interface)
{
    return onWayland() && gdk_wayland_display_query_registry(gdk_display_get_default(), interface);
}

std::string shownWindowOf(pid_t pid)
{
    if (!onWayland()) {
        const std::vector<std::string> windows = xdotoolWindows({"--pid", std::to_string(pid)});
        return windows.empty() ? "" : windows.front();
    }
    for (const WestonWindow& window : westonWindows())
        if (window.pid == pid)
            return window.id;
    return "";
}

std::vector<std::string> shownWindowsTitled(const std::string& title)
{
    // The anchors and the optional prefix accept "Title" and "Page – Title" but not "Title 2".
    if (!onWayland())
        return xdotoolWindows({"--name", "^(.* – )?" + title + "$"});
    const std::string ending = " – " + title;
    std::vector<std::string> ids;
    // The size comparison comes first because the subtraction after it would wrap around for a
    // shorter title.
    for (const WestonWindow& window : westonWindows())
        if (window.title == title
            || (window.title.size() > ending.size()
                && window.title.compare(window.title.size() - ending.size(), ending.size(), ending) == 0))
            ids.push_back(window.id);
    return ids;
}

std::string frontWindow()
{
    if (!onWayland()) {
        std::string window;
        // Extracting a word drops the newline after the id, so the result compares equal to ids
        // from xdotoolWindows.
        std::istringstream(runCommand({"xdotool", "getactivewindow"})) >> window;
        return window;
    }
    const std::vector<WestonWindow> windows = westonWindows();
    return windows.empty() ? "" : windows.front().id;
}

ScreenPoint screenPointOf(GtkWidget* widget, int x, int y)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int windowX = 0, windowY = 0;
    gtk_widget_translate_coordinates(widget, toplevel, x, y, &windowX, &windowY);
    // On Wayland the origin is the surface's own corner.
    int originX = 0, originY = 0;
    // On X11 this already gives the place on the screen and surfacePosition adds nothing. The
    // toplevel must be realized, or it has no GdkWindow.
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    // The title is the key for the scene graph lookup, so a window without one is looked up as "".
    const char* title = GTK_IS_WINDOW(toplevel) ? gtk_window_get_title(GTK_WINDOW(toplevel)) : nullptr;
    const ScreenPoint surface = surfacePosition(getpid(), title ? title : "");
    return {surface.x + originX + windowX, surface.y + originY + windowY};
}

ScreenPoint centreOf(GtkWidget* widget)
{
    return screenPointOf(widget, gtk_widget_get_allocated_width(widget) / 2, gtk_widget_get_allocated_height(widget) / 2);
}

ScreenPoint titleBarPoint(Gtk::Window& window)
{
    // The title bar lies just above the window's content.
    int x = 0, y = 0;
    // The point is 12 above the middle of the child's top edge: a child 600 wide whose corner is
    // at 0, 47 gives 300, 35. The window must have a child.
    gtk_widget_translate_coordinates(GTK_WIDGET(window.get_child()->gobj()), GTK_WIDGET(window.gobj()),
        window.get_child()->get_allocated_width() / 2, -12, &x, &y);
    return {x, y};
}

void placeSurface(pid_t pid, const std::string& title, ScreenPoint titleBar, ScreenPoint to)
{
    const ScreenPoint from = surfacePosition(pid, title);
    if (from.x == to.x && from.y == to.y)
        return;
    // Both ends carry the same titleBar offset, so the pointer travels exactly as far as the
    // surface should. From 100, 80 to 200, 150 with offset 300, 35, it drags from 400, 115 to 500,
    // 185.
    if (!dragAlong({from.x + titleBar.x, from.y + titleBar.y}, {{to.x + titleBar.x, to.y + titleBar.y}}))
        ADD_FAILURE() << "xdotool could not drag the window '" << title << "'";
    // Declared outside the predicate so that the failure message can tell the last position seen.
    ScreenPoint at{0, 0};
    if (!runUntil([&] {
            at = surfacePosition(pid, title);
            return at.x == to.x && at.y == to.y;
        }, 5000))
        ADD_FAILURE() << "the window '" << title << "' is at " << at.x << ", " << at.y << ", not at " << to.x << ", " << to.y;
}

void placeWindow(Gtk::Window& window, int x, int y)
{
    if (onWayland()) {
        placeSurface(getpid(), window.get_title(), titleBarPoint(window), {x, y});
        return;
    }
    // This is a request that the window manager carries out later, hence the polling of
    // get_position below.
    window.move(x, y);
    int atX = 0, atY = 0;
    if (!runUntil([&] {
            window.get_position(atX, atY);
            return atX == x && atY == y;
        }, 5000))
        ADD_FAILURE() << "the window manager left the window at " << atX << ", " << atY;
}

void activateWindow(Gtk::Window& window)
{
    if (onWayland()) {
        // Weston activates what is clicked.
        const ScreenPoint title = screenPointOf(GTK_WIDGET(window.gobj()), titleBarPoint(window).x, titleBarPoint(window).y);
        // The pointer belongs to the X screen around Weston, so the point must include Weston's
        // origin, as screenPointOf provides.
        runCommand({"xdotool", "mousemove", std::to_string(title.x), std::to_string(title.y), "click", "1"});
    } else {
        runCommand({"xdotool", "windowactivate", "--sync", std::to_string(GDK_WINDOW_XID(window.get_window()->gobj()))});
    }
    // runCommand blocks the main loop while xdotool runs, so GTK learns of the new focus only once
    // the loop turns again here.
    if (!runUntil([&] { return window.is_active(); }, 5000))
        ADD_FAILURE() << "the window did not become active";
}
