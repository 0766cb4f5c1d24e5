#include "app/launcher/HandOver.h"

#include "platform/core/StartTimeline.h"

#include <gio/gio.h>

#include <clocale>

namespace {
// GApplication's launcher: never asks for the name, only hands the command line to its owner. It adds to the
// line what GtkApplication's own launcher adds, the X11 startup id, so that the running start's window comes
// forward as for a line handed by GTK.
struct HandingApplication {
    GApplication parent;
};
struct HandingApplicationClass {
    GApplicationClass parent;
};
G_DEFINE_TYPE(HandingApplication, handing_application, G_TYPE_APPLICATION)

void addStartupId(GApplication* application, GVariantBuilder* builder)
{
    G_APPLICATION_CLASS(handing_application_parent_class)->add_platform_data(application, builder);
    const char* startupId = g_getenv("DESKTOP_STARTUP_ID");
    if (startupId && *startupId && g_utf8_validate(startupId, -1, nullptr))
        g_variant_builder_add(builder, "{sv}", "desktop-startup-id", g_variant_new_string(startupId));
}

void handing_application_class_init(HandingApplicationClass* type) { type->parent.add_platform_data = addStartupId; }
void handing_application_init(HandingApplication*) {}
}

std::optional<int> HandOver::run(int argc, char** argv)
{
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus_)
        return std::nullopt; // every start runs on its own
    // The same flags as the whole start's, so the running start is handed the same line. Registering asks the
    // name's owner for its actions, which fails at once when nobody owns it: no service file starts the program.
    g_autoptr(GApplication) application = G_APPLICATION(g_object_new(handing_application_get_type(), "application-id",
        id_, "flags", GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_IS_LAUNCHER), nullptr));
    if (!g_application_register(application, nullptr, nullptr) || !g_application_get_is_remote(application))
        return std::nullopt;
    markStart("handing over");
    // As GTK's launcher does: what the running start prints here comes out in the user's character set.
    setlocale(LC_ALL, "");
    const int status = g_application_run(application, argc, argv);
    // The running start ended between the two calls (GLib has said what the bus answered): no window took
    // the line, so this start takes it.
    if (status != 0 && !nameHasOwner())
        return std::nullopt;
    return status;
}

bool HandOver::nameHasOwner() const
{
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", id_), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE; // no answer: the bus has gone too, and a start of its own shows the word
    if (reply)
        g_variant_get(reply, "(b)", &owned);
    return owned;
}
