#include "app/launcher/WordlarkApplication.h"

#include "app/launcher/WindowPartEntry.h"
#include "platform/core/ExePath.h"
#include "platform/core/StartTimeline.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace {
// Exit code of a start whose window part cannot be loaded.
constexpr int missingWindowPart = 1;
}

WordlarkApplication::WordlarkApplication()
    // Plain GTK here: gtkmm's application object opens the display when it is made, and a second start must
    // not do that before it knows that it only hands its command line over.
    : application_(gtk_application_new(id, G_APPLICATION_HANDLES_COMMAND_LINE))
{
    g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
}

WordlarkApplication::~WordlarkApplication()
{
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

int WordlarkApplication::run(int argc, char** argv)
{
    // The desktop matches windows to the desktop entry by this name (WM_CLASS on X11, app_id on Wayland).
    g_set_prgname(id);
    markStart("run");
    const int status = g_application_run(G_APPLICATION(application_), argc, argv);
    if (partLoaded_)
        windowPart_.entry().close();
    return status;
}

void WordlarkApplication::onStartup(GApplication*, WordlarkApplication* self)
{
    markStart("startup");
    self->partLoaded_ = self->windowPart_.load();
    if (!self->partLoaded_) {
        std::fprintf(stderr, "%s: %s\n", exeFileName().c_str(), self->windowPart_.error().c_str());
        return;
    }
    self->started_ = self->windowPart_.entry().open(self->application_);
}

int WordlarkApplication::onCommandLine(GApplication*, GApplicationCommandLine* line, WordlarkApplication* self)
{
    if (!self->partLoaded_)
        return missingWindowPart;
    if (!self->started_)
        return 0; // the start-up failed and said so
    return self->windowPart_.entry().handle(line);
}
