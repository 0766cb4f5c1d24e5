#include "app/launcher/HandOver.h"

#include "platform/core/ExePath.h"
#include "platform/core/StartTimeline.h"

#include <gio/gunixfdlist.h>

#include <clocale>
#include <cstdio>
#include <string>

// GApplication's own launcher would do this, but it first asks the running start for its actions (a round trip
// the word waits for) and cannot tell "nobody answered" from the running start's exit code. So the same call
// that GApplication's launcher makes is made here: the running GApplication sees no difference.
namespace {
// Where the handing start serves what the running one prints (GApplication's launcher uses the same path).
constexpr const char* printPath = "/org/gtk/Application/CommandLine";
constexpr const char* printInterface = "<node><interface name='org.gtk.private.CommandLine'>"
    "<method name='Print'><arg type='s' direction='in'/></method>"
    "<method name='PrintError'><arg type='s' direction='in'/></method></interface></node>";

void onPrint(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer)
{
    const char* text = nullptr;
    g_variant_get(parameters, "(&s)", &text);
    (g_str_equal(method, "Print") ? g_print : g_printerr)("%s", text);
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

struct Answer {
    GMainLoop* loop = nullptr;
    GVariant* reply = nullptr;
    GError* error = nullptr;
};

void onAnswered(GObject* bus, GAsyncResult* result, gpointer data)
{
    auto* answer = static_cast<Answer*>(data);
    answer->reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(bus), nullptr, result,
        &answer->error);
    g_main_loop_quit(answer->loop);
}

// GApplication's object path for an application id.
std::string objectPath(const char* id)
{
    std::string path = std::string("/") + id;
    for (char& c : path)
        c = c == '.' ? '/' : c == '-' ? '_' : c;
    return path;
}

// What GApplication's launcher hands over besides the arguments, with what GtkApplication's launcher adds: the
// X11 startup id, so that the running start's window comes forward with it.
GVariant* platformData()
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_autofree char* folder = g_get_current_dir();
    g_variant_builder_add(&builder, "{sv}", "cwd", g_variant_new_bytestring(folder));
    const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
    if (startupId && *startupId && g_utf8_validate(startupId, -1, nullptr))
        g_variant_builder_add(&builder, "{sv}", "desktop-startup-id", g_variant_new_string(startupId));
    return g_variant_builder_end(&builder);
}

// The errors by which the bus says that no start took the line: nobody owns the name, or its owner left
// without answering (it was ending).
bool nobodyTookIt(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}
}

std::optional<int> HandOver::run(int argc, char** argv)
{
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_)
        return std::nullopt; // every start runs on its own
    // A context of its own, as GApplication's launcher has: nothing else is dispatched while it waits.
    g_autoptr(GMainContext) context = g_main_context_new();
    g_main_context_push_thread_default(context);
    static const GDBusInterfaceVTable vtable{onPrint, nullptr, nullptr, {}};
    g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(printInterface, nullptr);
    const unsigned printing = g_dbus_connection_register_object(bus_.get(), printPath, node->interfaces[0], &vtable,
        nullptr, nullptr, nullptr);
    // The running start may read this start's standard input, as from GApplication's launcher.
    g_autoptr(GUnixFDList) input = g_unix_fd_list_new();
    g_unix_fd_list_append(input, 0, nullptr);
    g_autoptr(GMainLoop) loop = g_main_loop_new(context, FALSE);
    Answer answer{loop};
    // No auto-start: no service file starts the program, and a missing owner must come back at once.
    g_dbus_connection_call_with_unix_fd_list(bus_.get(), id_, objectPath(id_).c_str(), "org.gtk.Application",
        "CommandLine",
        g_variant_new("(o@aay@a{sv})", printPath, g_variant_new_bytestring_array(argv, argc), platformData()),
        G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, G_MAXINT, input, nullptr, onAnswered, &answer);
    markStart("handed over");
    // While the call is on its way: what the running start prints comes out in the user's character set.
    setlocale(LC_ALL, "");
    g_main_loop_run(loop);
    if (printing)
        g_dbus_connection_unregister_object(bus_.get(), printing);
    g_main_context_pop_thread_default(context);
    g_autoptr(GVariant) reply = answer.reply;
    g_autoptr(GError) error = answer.error;

    if (reply) {
        int code = 0;
        g_variant_get(reply, "(i)", &code);
        return code;
    }
    if (nobodyTookIt(error))
        return std::nullopt;
    std::fprintf(stderr, "%s: 動いている Wordlark にコマンドラインを渡せませんでした: %s\n", exeFileName().c_str(),
        error->message);
    return 1;
}
