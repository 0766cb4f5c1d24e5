#include "app/WordlarkWindows.h"

#include "app/FormResources.h"
#include "app/GlobalShortcut.h"
#include "app/MainForm.h"
#include "app/PrefForm.h"
#include "platform/desktop/ErrorDisplay.h"
#include "platform/forms/WrapperTypes.h"
#include "platform/script/ScriptEngine.h"
#include "platform/core/StartTimeline.h"
#include "search/SearchBroker.h"
#include "search/SiteCatalogue.h"
#include "settings/Preferences.h"

#include <gio/gio.h>
#include <glibmm/exceptionhandler.h>
#include <glibmm/main.h>
#include <gtkmm/main.h>

WordlarkWindows::WordlarkWindows(GtkApplication* application) : application_(application) {}

void WordlarkWindows::open()
{
    // GTK has been initialised by now: GtkApplication's own startup runs first.
    registerWrapperTypes();
    installErrorDisplay();
    // First of all: making the view starts the web process, which comes up while the settings are read.
    TMainFormUI::StartedView view = TMainFormUI::startView();
    loadFormResources();
    registerWebKitScriptEngine();
    preferences_ = Preferences::forThisProgram();
    sites_ = std::make_unique<SiteCatalogue>(preferences_->file(), preferences_->scriptFolders());
    broker_ = std::make_unique<SearchBroker>(sites_->sites());
    mainForm_.reset(TMainFormUI::create(*preferences_, *sites_, *broker_, std::move(view)));
    MainFormUI = mainForm_.get();
    prefForm_.reset(TPrefFormUI::create(*preferences_));
    PrefFormUI = prefForm_.get();
    MainFormUI->Events->attach(*PrefFormUI); // the shortcut event is the application's, not one window's
    // The window keeps the application running; closing it hides it, which ends the program.
    gtk_application_add_window(application_, MainFormUI->gobj());
    MainFormUI->signal_hide().connect([this] { gtk_application_remove_window(application_, MainFormUI->gobj()); });
    markStart("window built");
    MainFormUI->signal_map_event().connect([](GdkEventAny*) {
        markStart("window shown");
        return false;
    });
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_))) {
        shortcut_ = std::make_unique<GlobalShortcut>(bus);
        shortcut_->signalActivated().connect(sigc::mem_fun(*this, &WordlarkWindows::shortcutPressed));
        prefForm_->ShortcutKey.usePortal(shortcut_.get());
        // Once the loop first waits (for the clipboard or the first page): the calls are asynchronous, so the
        // portal, slow or absent, holds nothing up.
        Glib::signal_idle().connect_once([this] { shortcut_->start(); }, Glib::PRIORITY_LOW);
    }
}

WordlarkWindows::~WordlarkWindows()
{
    shortcut_.reset();
    sites_.reset();
    preferences_.reset();
    prefForm_.reset();
    mainForm_.reset();
    broker_.reset(); // after the window that searches through it
}

void WordlarkWindows::handle(GApplicationCommandLine* line)
{
    int argc = 0;
    char** argv = g_application_command_line_get_arguments(line, &argc);
    const CommandLine parsed = CommandLine::parse(argc, argv);
    g_strfreev(argv);
    // The started process has answered help, version and faults itself; a handed-over line is a request.
    if (parsed.action != CommandLine::Action::LookUp)
        return;
    carryOut(parsed, g_application_command_line_get_is_remote(line) ? line : nullptr);
}

void WordlarkWindows::carryOut(const CommandLine& line, GApplicationCommandLine* handedOver)
{
    switch (line.source) {
    case CommandLine::Source::Words:
        mainForm_->clipboardLookUp.lookUpHandedWord(line.words);
        break;
    case CommandLine::Source::PrimarySelection:
        mainForm_->clipboardLookUp.lookUpHandedSelection(Clipboard::Selection::Primary);
        break;
    case CommandLine::Source::Clipboard:
        mainForm_->clipboardLookUp.lookUpHandedSelection(Clipboard::Selection::Clipboard);
        break;
    case CommandLine::Source::None:
        break;
    }
    // The launcher's token lets the window manager give the focus to the window it asked for.
    GVariant* platform = handedOver ? g_application_command_line_get_platform_data(handedOver) : nullptr;
    const char* token = nullptr;
    if (platform && !g_variant_lookup(platform, "activation-token", "&s", &token))
        g_variant_lookup(platform, "desktop-startup-id", "&s", &token);
    bringForward(token);
    if (platform)
        g_variant_unref(platform);
}

void WordlarkWindows::shortcutPressed(const std::string& activationToken)
{
    // As wordlark --selection, but the clipboard's word stands in for an empty selection. Called from GDBus: no
    // error may unwind into it.
    try {
        mainForm_->clipboardLookUp.lookUpHandedSelection(Clipboard::Selection::Primary, true);
        bringForward(activationToken.empty() ? nullptr : activationToken.c_str());
    } catch (...) {
        Glib::exception_handlers_invoke();
    }
}

void WordlarkWindows::bringForward(const char* activationToken)
{
    // Without a token a Wayland desktop may only let the window ask for attention.
    if (activationToken)
        gtk_window_set_startup_id(mainForm_->gobj(), activationToken);
    mainForm_->present();
}
