#include "support/AppFixture.h"

#include "platform/core/ExePath.h"
#include "support/Desktop.h"
#include "support/Loop.h"
#include "support/PageScript.h"

#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

std::string SettingsFile::path() { return changeFileExt(exeName(), ".ini"); }

SettingsFile::SettingsFile(const std::string& text)
{
    std::filesystem::remove(path());
    std::ofstream out(path(), std::ios::binary | std::ios::trunc);
    out << text;
}

SettingsFile::~SettingsFile() { std::filesystem::remove(path()); }

std::string SettingsFile::text() const
{
    std::ifstream in(path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SettingsFile::makeUnwritable()
{
    std::filesystem::remove(path());
    std::filesystem::create_symlink("/nonexistent-wordlark-folder/settings.ini", path());
}

std::string sitesSection(const std::vector<std::pair<std::string, std::string>>& sites)
{
    std::string text = "[Sites]\nNumSites=" + std::to_string(sites.size()) + "\n";
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const std::string prefix = "Site" + std::to_string(i) + ".";
        text += prefix + "Name=" + sites[i].first + "\n" + prefix + "URL=" + sites[i].second + "\n";
    }
    return text;
}

MessageBoxAnswerer::MessageBoxAnswerer() : source_(g_timeout_add(50, GSourceFunc(answer), this)) {}

MessageBoxAnswerer::~MessageBoxAnswerer() { g_source_remove(source_); }

int MessageBoxAnswerer::answer(void* self)
{
    auto* answerer = static_cast<MessageBoxAnswerer*>(self);
    if (answerer->held_)
        return G_SOURCE_CONTINUE;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!GTK_IS_MESSAGE_DIALOG(window) || !gtk_widget_get_visible(window))
            continue;
        gchar* text = nullptr;
        g_object_get(window, "text", &text, nullptr);
        const char* title = gtk_window_get_title(GTK_WINDOW(window));
        answerer->boxes_.push_back({title ? title : "", text ? text : "", gtk_window_get_transient_for(GTK_WINDOW(window))});
        g_free(text);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_OK);
    }
    g_list_free(toplevels);
    return G_SOURCE_CONTINUE;
}

std::string runCommand(const std::vector<std::string>& command)
{
    // The commands used here wait only on the X server or the window manager, never on this program.
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, nullptr,
            &status, &error)) {
        ADD_FAILURE() << command[0] << ": " << error->message;
        g_error_free(error);
        return {};
    }
    std::string text = output ? output : "";
    g_free(output);
    if (!g_spawn_check_wait_status(status, nullptr))
        ADD_FAILURE() << command[0] << " " << (command.size() > 1 ? command[1] : "") << " failed";
    return text;
}

namespace {
// Counts the presses and releases of keys other than modifiers as the program's windows receive them: every
// key event reaches a top-level window first, which hands it on to its focused control. An open menu takes
// the presses before its window sees them; a press that closes its window may send its release elsewhere.
// Notes a page that had the focus.
int pressesSeen = 0;
int releasesSeen = 0;
WebKitWebView* pageWithKeys = nullptr;

gboolean noteKey(GSignalInvocationHint*, guint, const GValue* params, gpointer)
{
    GtkWidget* widget = GTK_WIDGET(g_value_get_object(&params[0]));
    const auto* event = static_cast<const GdkEventKey*>(g_value_get_boxed(&params[1]));
    if (!event || !gtk_widget_is_toplevel(widget) || !GTK_IS_WINDOW(widget))
        return TRUE;
    if (GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget)); WEBKIT_IS_WEB_VIEW(focus))
        pageWithKeys = WEBKIT_WEB_VIEW(focus);
    if (event->type == GDK_KEY_PRESS && !event->is_modifier)
        ++pressesSeen;
    if (event->type == GDK_KEY_RELEASE && !event->is_modifier)
        ++releasesSeen;
    return TRUE; // stay installed
}
}

void pressKeys(const std::string& keys)
{
    static const bool hooked = [] {
        g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, noteKey, nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("key-release-event", GTK_TYPE_WIDGET), 0, noteKey, nullptr, nullptr);
        return true;
    }();
    (void)hooked;
    // Each chord (separated by spaces) has one key that is no modifier.
    std::size_t chords = 0;
    std::istringstream words(keys);
    for (std::string word; words >> word;)
        ++chords;
    const int pressed = pressesSeen + int(chords);
    const int released = releasesSeen + int(chords);
    pageWithKeys = nullptr;
    runCommand({"xdotool", "key", "--clearmodifiers", keys});
    if (!runUntil([&] { return pressesSeen >= pressed || releasesSeen >= released; }, 30000))
        ADD_FAILURE() << "the keys " << keys << " did not reach the program's windows";
    // A page answers its keys from its own process, and hands back those it does not use: once the view has
    // sent them on (it may first wait a turn of the loop) and the page has answered a question asked after
    // them, it is done with them.
    const auto handleWhatIsPending = [] {
        while (g_main_context_pending(nullptr))
            g_main_context_iteration(nullptr, FALSE);
    };
    handleWhatIsPending();
    if (pageWithKeys) {
        evaluateInPage(pageWithKeys, "0");
        handleWhatIsPending();
    }
    pageWithKeys = nullptr;
    // What the keys set off in the program (a search, a load begun) before the test's next step; the tests
    // wait for the outcomes they check.
    runFor(100);
}

void clickWidget(Gtk::Widget& widget)
{
    const ScreenPoint centre = centreOf(GTK_WIDGET(widget.gobj()));
    bool released = false;
    sigc::connection watch = widget.signal_button_release_event().connect(
        [&](GdkEventButton*) {
            released = true;
            return false;
        },
        false);
    runCommand({"xdotool", "mousemove", std::to_string(centre.x), std::to_string(centre.y), "click", "1"});
    if (!runUntil([&] { return released; }, 5000))
        ADD_FAILURE() << "the click did not reach the widget";
    watch.disconnect();
    runFor(50); // what the click set off
}

void showActive(Gtk::Window& window)
{
    window.show();
    if (!runUntil([&] { return window.get_mapped() && window.is_active(); }, 10000))
        activateWindow(window);
}
