#include "app/launcher/WordlarkApplication.h"

#include "app/launcher/WindowPartEntry.h"
#include "platform/core/ExePath.h"
#include "platform/core/StartTimeline.h"

#include <gio/gio.h>
#include <gmodule.h>

#include <cstdio>

namespace {
// Exit code of a start whose window part (or GTK under it) cannot be loaded.
constexpr int missingWindowPart = 1;

// GTK is opened here, local, rather than linked: the libraries an executable links are searched first for every
// symbol that the window module (gtkmm, the web engine) binds as it loads, and GTK's seventy made that load a
// third slower. The window module links GTK itself and finds this copy. Null (and said why) if GTK is missing.
GtkApplication* newGtkApplication(const char* id)
{
    GModule* gtk = g_module_open("libgtk-3.so.0", GModuleFlags(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
    gpointer create = nullptr;
    if (!gtk || !g_module_symbol(gtk, "gtk_application_new", &create)) {
        std::fprintf(stderr, "%s: GTK 3: %s\n", exeFileName().c_str(), g_module_error());
        return nullptr;
    }
    g_module_make_resident(gtk);
    // Plain GTK here: gtkmm's application object opens the display when it is made, and a start must not do
    // that before it knows that it is the first (of two made at once, the later one hands its line over here).
    using New = GtkApplication* (*)(const char*, GApplicationFlags);
    return reinterpret_cast<New>(create)(id, G_APPLICATION_HANDLES_COMMAND_LINE);
}
}

WordlarkApplication::WordlarkApplication() : handOver_(id) {}

WordlarkApplication::~WordlarkApplication()
{
    if (loading_.joinable())
        loading_.join();
    if (!application_)
        return;
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

int WordlarkApplication::run(int argc, char** argv)
{
    // The desktop matches windows to the desktop entry by this name (WM_CLASS on X11, app_id on Wayland).
    g_set_prgname(id);
    markStart("run");
    if (const std::optional<int> status = handOver_.run(argc, argv))
        return *status;
    application_ = newGtkApplication(id);
    if (!application_)
        return missingWindowPart;
    g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
    g_signal_connect(application_, "notify::is-registered", G_CALLBACK(onRegistered), this);
    const int status = g_application_run(G_APPLICATION(application_), argc, argv);
    if (partLoaded_)
        windowPart_.entry().close();
    return status;
}

void WordlarkApplication::onRegistered(GApplication* application, GParamSpec*, WordlarkApplication* self)
{
    // Known to be the primary start now, before GTK's start-up: the module is mapped beside it, on a thread of its
    // own. Both take tens of milliseconds, GTK's start maps no library, and the module's constructors touch no GTK.
    if (g_application_get_is_registered(application) && !g_application_get_is_remote(application)
        && !self->loading_.joinable())
        self->loading_ = std::thread([self] { self->partLoaded_ = self->windowPart_.load(); });
}

void WordlarkApplication::onStartup(GApplication*, WordlarkApplication* self)
{
    markStart("startup");
    if (self->loading_.joinable())
        self->loading_.join();
    else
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
