#pragma once
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/Desktop.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDragContext GdkDragContext;
typedef struct _GtkSelectionData GtkSelectionData;
typedef struct _GIOChannel GIOChannel;


// A small window whose one label can be dragged away, offering either text or a file (text/uri-list only).
// Each time a drop target asks for the data it hands out the next of its texts (the last one repeats), so
// tests can tell the asks apart. It records what the drop reported back, so tests can tell a copy from a move.
// Its window belongs to this program or to a program of its own; only then does the data cross between
// programs as it does from any other application (GTK answers a drop target in the same program at once).
class DragSource {
public:
    enum class Kind { text, file };
    enum class Owner { thisProgram, otherProgram };

    DragSource(Kind kind, const std::vector<std::string>& data, Owner owner = Owner::thisProgram, int x = 20,
        int y = 20);
    DragSource(Kind kind, const std::string& data, Owner owner = Owner::thisProgram, int x = 20, int y = 20)
        : DragSource(kind, std::vector<std::string>{data}, owner, x, y)
    {
    }
    ~DragSource();
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    // The other program replaces its window by a new one where it was: the window manager makes that the
    // active one, as it does with any new window.
    void showAgain();

    // Where to press the button to drag (on the screen).
    ScreenPoint grabPoint() const { return grabPoint_; }
    // The action the drop target chose for the last drag that ended ("none" until then, or when refused).
    const std::string& finalAction() const { return finalAction_; }
    int dragsEnded() const { return dragsEnded_; }
    // How often the target asked the source to delete the dragged data.
    int deleteRequests() const { return deleteRequests_; }

private:
    void showHere();
    void startProgram(int x, int y);
    void awaitProgramWindow(int x, int y);
    static void onDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, unsigned, unsigned, void* self);
    static void onDataDelete(GtkWidget*, GdkDragContext*, void* self);
    static void onEnd(GtkWidget*, GdkDragContext* context, void* self);
    static int onProgramOutput(GIOChannel* channel, int condition, void* self);
    void takeLine(const std::string& line);

    Kind kind_;
    std::vector<std::string> data_;
    std::size_t served_ = 0;
    GtkWidget* window_ = nullptr; // in this program
    pid_t pid_ = 0;               // of the other program
    GIOChannel* output_ = nullptr;
    unsigned outputWatch_ = 0;
    bool ready_ = false;
    ScreenPoint grabPoint_{0, 0};
    ScreenPoint titleBar_{0, 0}; // of the other program's window
    ScreenPoint place_{0, 0};
    std::string finalAction_ = "none";
    int dragsEnded_ = 0;
    int deleteRequests_ = 0;
};

// Shows widget's window and runs the loop until it is mapped and placed.
void showAndSettle(GtkWidget* window);

// Presses the first button at from, moves in steps through each point of path, releases at the last one,
// with real pointer events (XTEST through xdotool); the GTK loop runs meanwhile. False if xdotool failed.
bool dragAlong(ScreenPoint from, const std::vector<ScreenPoint>& path);
