#pragma once
// A start made while another start of the program runs: its command line goes to the running one over the
// session bus with GIO alone (no GTK, no windows), and this process ends with the exit code it is given back.
#include <gio/gio.h>

#include <memory>
#include <optional>

class HandOver {
public:
    explicit HandOver(const char* id) : id_(id) {}

    // The running start's exit code for the line; nothing when no start runs (no session bus, nobody owns the
    // name, or its owner ended before it answered): then this process must do the whole start itself.
    std::optional<int> run(int argc, char** argv);

private:
    const char* id_;
    // Held for the whole process: a whole start's GtkApplication then finds the connection made.
    std::unique_ptr<GDBusConnection, void (*)(gpointer)> bus_{nullptr, g_object_unref};
};
