#pragma once
// The program as one application on the session bus: the first start owns the windows; a later start hands
// its command line to it and ends. Without a session bus every start runs on its own, as before.
#include "app/CommandLine.h"

#include <boost/scoped_ptr.hpp>

typedef struct _GApplication GApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GtkApplication GtkApplication;
class TMainFormUI;
class TPrefFormUI;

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
    static void onStartup(GApplication* application, WordlarkApplication* self);
    static int onCommandLine(GApplication* application, GApplicationCommandLine* line, WordlarkApplication* self);
    void start();
    void carryOut(const CommandLine& line, GApplicationCommandLine* handedOver);

    GtkApplication* application_;
    boost::scoped_ptr<TMainFormUI> mainForm_;
    boost::scoped_ptr<TPrefFormUI> prefForm_;
    bool started_ = false;
};
