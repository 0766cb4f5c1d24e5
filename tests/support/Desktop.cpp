#include "support/Desktop.h"

#include "support/AppFixture.h"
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

bool onWayland() { return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()); }

namespace {
// The compositor's own account of its windows ("weston-debug scene-graph"): per window a line
//   View 3 (role xdg_toplevel, PID 2196, surface ID 18, top-level window 'Title' of app, 0x...):
// and below it "position: (327, 676) -> (679, 965)".
std::optional<ScreenPoint> findInSceneGraph(pid_t pid, const std::string& title)
{
    const std::string owner = "PID " + std::to_string(pid) + ",";
    const std::string label = " window '" + title + "'";
    std::istringstream graph(runCommand({"weston-debug", "scene-graph"}));
    bool found = false;
    for (std::string line; std::getline(graph, line);) {
        if (line.find("View ") != std::string::npos)
            found = line.find(owner) != std::string::npos && line.find(label) != std::string::npos;
        ScreenPoint at{0, 0};
        if (found && std::sscanf(line.c_str(), " position: (%d, %d)", &at.x, &at.y) == 2)
            return at;
    }
    return std::nullopt;
}
}

ScreenPoint surfacePosition(pid_t pid, const std::string& title)
{
    if (!onWayland())
        return {0, 0};
    std::optional<ScreenPoint> at;
    if (!runUntil([&] { return (at = findInSceneGraph(pid, title)).has_value(); }, 10000))
        ADD_FAILURE() << "Weston shows no window '" << title << "' of process " << pid;
    return at.value_or(ScreenPoint{0, 0});
}

ScreenPoint screenPointOf(GtkWidget* widget, int x, int y)
{
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    int windowX = 0, windowY = 0;
    gtk_widget_translate_coordinates(widget, toplevel, x, y, &windowX, &windowY);
    // On Wayland the origin is the surface's own corner.
    int originX = 0, originY = 0;
    gdk_window_get_origin(gtk_widget_get_window(toplevel), &originX, &originY);
    const char* title = GTK_IS_WINDOW(toplevel) ? gtk_window_get_title(GTK_WINDOW(toplevel)) : nullptr;
    const ScreenPoint surface = surfacePosition(getpid(), title ? title : "");
    return {surface.x + originX + windowX, surface.y + originY + windowY};
}

ScreenPoint centreOf(GtkWidget* widget)
{
    return screenPointOf(widget, gtk_widget_get_allocated_width(widget) / 2, gtk_widget_get_allocated_height(widget) / 2);
}

void activateWindow(Gtk::Window& window)
{
    if (onWayland()) {
        // Weston activates what is clicked; the title bar lies just above the window's content.
        const ScreenPoint title = screenPointOf(GTK_WIDGET(window.get_child()->gobj()), window.get_child()->get_allocated_width() / 2, -12);
        runCommand({"xdotool", "mousemove", std::to_string(title.x), std::to_string(title.y), "click", "1"});
    } else {
        runCommand({"xdotool", "windowactivate", "--sync", std::to_string(GDK_WINDOW_XID(window.get_window()->gobj()))});
    }
    if (!runUntil([&] { return window.is_active(); }, 5000))
        ADD_FAILURE() << "the window did not become active";
}
