#pragma once
// The one symbol the window part (a module loaded only by the primary start) offers the launcher. C types only:
// the launcher has GIO and GTK's C library, never gtkmm or the web engine.
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GtkApplication GtkApplication;

struct WindowPartEntry {
    // Creates the windows, held by application; false when that failed (the failure has been shown).
    bool (*open)(GtkApplication* application);
    // Carries out a command line given to the primary start, its own or a later start's; the exit code.
    int (*handle)(GApplicationCommandLine* line);
    // Exit processing once the application has stopped: the store goes before the windows.
    void (*close)();
};

#define WORDLARK_WINDOW_PART_ENTRY "wordlark_window_part_entry"
extern "C" const WindowPartEntry* wordlark_window_part_entry();
