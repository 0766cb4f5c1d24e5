#pragma once
// The program as one application on the session bus: the first start owns the windows; a later start hands
// its command line to it (HandOver, GIO alone) and ends. Without a session bus every start runs on its own. Only
// GIO and GTK's C library (opened, not linked, by the whole start) here: the windows are a module that the
// first start alone loads.
#include "app/launcher/HandOver.h"
#include "app/launcher/WindowPart.h"

#include <thread>

typedef struct _GApplication GApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GtkApplication GtkApplication;
typedef struct _GParamSpec GParamSpec;

class WordlarkApplication {
public:
    // The one name of the program on the bus, of its desktop entry, its icon and its metainfo.
    static constexpr const char* id = "org.wordlark.Wordlark";

    WordlarkApplication();
    ~WordlarkApplication();
    WordlarkApplication(const WordlarkApplication&) = delete;
    WordlarkApplication& operator=(const WordlarkApplication&) = delete;

    // Runs the primary instance until its window closes, or hands the command line over; the exit code.
    int run(int argc, char** argv);

private:
    static void onRegistered(GApplication* application, GParamSpec*, WordlarkApplication* self);
    static void onStartup(GApplication* application, WordlarkApplication* self);
    static int onCommandLine(GApplication* application, GApplicationCommandLine* line, WordlarkApplication* self);

    HandOver handOver_;
    GtkApplication* application_ = nullptr;
    WindowPart windowPart_;
    std::thread loading_; // maps the module while GTK starts
    bool partLoaded_ = false;
    bool started_ = false;
};
