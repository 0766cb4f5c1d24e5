// The window part's entry, compiled into the module only. Errors must not unwind through GLib's C frames or
// the launcher: they go to the application's error display here.
#include "app/launcher/WindowPartEntry.h"

#include "app/WordlarkWindows.h"
#include "platform/desktop/ErrorDisplay.h"

#include <glibmm/exceptionhandler.h>

#include <memory>

namespace {
std::unique_ptr<WordlarkWindows> windows;

bool openWindows(GtkApplication* application)
{
    windows = std::make_unique<WordlarkWindows>(application);
    try {
        windows->open();
        return true;
    } catch (...) {
        showException(std::current_exception());
        return false;
    }
}

int handleLine(GApplicationCommandLine* line)
{
    try {
        windows->handle(line);
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
    return 0;
}

void closeWindows() { windows.reset(); }

constexpr WindowPartEntry entry{openWindows, handleLine, closeWindows};
}

extern "C" __attribute__((visibility("default"))) const WindowPartEntry* wordlark_window_part_entry() { return &entry; }
