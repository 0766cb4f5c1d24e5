#include "support/AppFixture.h"

#include "platform/core/ExePath.h"
#include "support/Desktop.h"
#include "support/Loop.h"

#include <gtest/gtest.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <iterator>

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

void pressKeys(const std::string& keys)
{
    runCommand({"xdotool", "key", "--clearmodifiers", keys});
    runFor(100); // the X server's events reach the program's queue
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
