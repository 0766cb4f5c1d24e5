#pragma once
// What differs between the two displays the tests run on: the virtual X screen itself, or a Weston nested in it
// full-screen with this program as its Wayland client (tools/with-weston). Input is XTEST on both and the
// screen's coordinates are the compositor's, so what a test needs is where a window is and how to activate it.
#include <string>
#include <vector>

#include <sys/types.h>

typedef struct _GtkWidget GtkWidget;
namespace Gtk {
class Window;
}

struct ScreenPoint {
    int x;
    int y;
};

bool onWayland();

// The point x, y of widget (in its own coordinates) in screen coordinates, once its window is shown.
ScreenPoint screenPointOf(GtkWidget* widget, int x, int y);
ScreenPoint centreOf(GtkWidget* widget);

// On Wayland, where the shell has put the top-left corner of the surface of the window with that title of
// process pid (a client cannot learn it); waits until the window is there. On X11, the origin.
ScreenPoint surfacePosition(pid_t pid, const std::string& title);

// Whether the Wayland compositor offers that global interface (never on X11).
bool compositorOffers(const char* interface);

// Windows as the display names them (X11 window ids; on Wayland Weston's surface ids), to compare:
// a shown top-level window of the process ("" while there is none), the shown windows with that title (or one
// that ends in " – " and it, as the main window names its page), and
// the window in front (on X11 the active one; on Wayland the top-most, which Weston makes the active one).
std::string shownWindowOf(pid_t pid);
std::vector<std::string> shownWindowsTitled(const std::string& title);
std::string frontWindow();

// Puts the top-left corner of the shown window at x, y: through the window manager on X11, on Wayland by
// dragging its title bar as a user would (the program cannot place itself there).
void placeWindow(Gtk::Window& window, int x, int y);
// On Wayland, drags the window with that title of process pid by the point titleBar of its surface until the
// surface's corner is at to.
void placeSurface(pid_t pid, const std::string& title, ScreenPoint titleBar, ScreenPoint to);
// A point of window's title bar, in the window's own coordinates.
ScreenPoint titleBarPoint(Gtk::Window& window);

// Makes window the active one, as a click on its title bar would, and runs the main loop until GTK reports it
// active. On X11 the window manager must have taken the window on already (it has been active once).
void activateWindow(Gtk::Window& window);
