#include "app/WordlarkApplication.h"

#include "app/FormResources.h"
#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/ErrorDisplay.h"
#include "platform/ScriptEngine.h"
#include "settings/Preferences.h"

#include <glibmm/exceptionhandler.h>
#include <gtkmm/main.h>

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
    const int status = g_application_run(G_APPLICATION(application_), argc, argv);
    // Exit processing: the store goes before the windows.
    Preferences::destroyInstance();
    prefForm_.reset();
    mainForm_.reset();
    return status;
}

void WordlarkApplication::onStartup(GApplication*, WordlarkApplication* self)
{
    // GTK has been initialised by now: GtkApplication's own startup runs first.
    Gtk::Main::init_gtkmm_internals();
    try {
        self->start();
    } catch (...) {
        showException(std::current_exception());
    }
}

void WordlarkApplication::start()
{
    loadFormResources();
    installErrorDisplay();
    registerWebKitScriptEngine();
    mainForm_.reset(TMainFormUI::create());
    MainFormUI = mainForm_.get();
    prefForm_.reset(TPrefFormUI::create());
    PrefFormUI = prefForm_.get();
    MainFormUI->Events->attach(*PrefFormUI); // the shortcut event is the application's, not one window's
    // The window keeps the application running; closing it hides it, which ends the program.
    gtk_application_add_window(application_, MainFormUI->gobj());
    MainFormUI->signal_hide().connect([this] { gtk_application_remove_window(application_, MainFormUI->gobj()); });
    started_ = true;
}

int WordlarkApplication::onCommandLine(GApplication*, GApplicationCommandLine* line, WordlarkApplication* self)
{
    if (!self->started_)
        return 0; // the start-up failed and said so
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(line, &argc);
    const CommandLine parsed = CommandLine::parse(argc, argv);
    g_strfreev(argv);
    // The started process has answered help, version and faults itself; a handed-over line is a request.
    if (parsed.action != CommandLine::Action::LookUp)
        return 0;
    // An error must not unwind through GLib's C frames: it goes to the application's error display here.
    try {
        self->carryOut(parsed, g_application_command_line_get_is_remote(line) ? line : nullptr);
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
    return 0;
}

void WordlarkApplication::carryOut(const CommandLine& line, GApplicationCommandLine* handedOver)
{
    switch (line.source) {
    case CommandLine::Source::Words:
        mainForm_->lookUpHandedWord(line.words);
        break;
    case CommandLine::Source::PrimarySelection:
        mainForm_->lookUpHandedSelection(Clipboard::Selection::Primary);
        break;
    case CommandLine::Source::Clipboard:
        mainForm_->lookUpHandedSelection(Clipboard::Selection::Clipboard);
        break;
    case CommandLine::Source::None:
        break;
    }
    // The launcher's token lets the window manager give the focus to the window it asked for.
    if (handedOver) {
        GVariant* platform = g_application_command_line_get_platform_data(handedOver);
        const char* token = nullptr;
        if (platform && !g_variant_lookup(platform, "activation-token", "&s", &token))
            g_variant_lookup(platform, "desktop-startup-id", "&s", &token);
        if (token)
            gtk_window_set_startup_id(mainForm_->gobj(), token);
        if (platform)
            g_variant_unref(platform);
    }
    mainForm_->present();
}
