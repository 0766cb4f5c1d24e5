// The desktop's global shortcuts portal for the start-up benchmarks: the tests' fake portal (tests/support/FakePortal)
// as a process of its own on the benchmark's session bus, so that Wordlark can be timed with a portal and without.
//
//   fake_portal [--mode answers|refuses|noshortcuts|hangs] [--stall MS]
//
// answers: binds every shortcut asked for; refuses: CreateSession fails with the portal's NotAllowed error;
// noshortcuts: a portal whose GlobalShortcuts version is 0, as a desktop without the interface; hangs: owns the
// name and never answers. --stall holds the first call MS ms before it answers anything, as a portal that is
// still starting its backend. Prints "ready" once it owns the name; on SIGTERM prints "calls METHOD..." (what the
// program asked) and ends.
#include "support/FakePortal.h"

#include <gio/gio.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
bool ownsPortalName(GDBusConnection* bus)
{
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply)
        g_variant_get(reply, "(b)", &owned);
    return owned;
}

// Blocks until something is ready to be dispatched in context (the program's first call), without dispatching it.
void waitForCall(GMainContext* context)
{
    g_main_context_acquire(context);
    for (bool ready = false; !ready;) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        GPollFD fds[16];
        gint timeout = -1;
        const gint count = g_main_context_query(context, priority, &timeout, fds, G_N_ELEMENTS(fds));
        g_poll(fds, std::min<gint>(count, G_N_ELEMENTS(fds)), timeout);
        ready = g_main_context_check(context, priority, fds, std::min<gint>(count, G_N_ELEMENTS(fds)));
    }
    g_main_context_release(context);
}
}

int main(int argc, char** argv)
{
    std::string mode = "answers";
    long stall = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0)
            mode = argv[i + 1];
        else if (std::strcmp(argv[i], "--stall") == 0)
            stall = std::strtol(argv[i + 1], nullptr, 10);
    }
    if (mode != "answers" && mode != "refuses" && mode != "noshortcuts" && mode != "hangs") {
        std::fprintf(stderr, "fake_portal: unknown --mode %s\n", mode.c_str());
        return 2;
    }
    g_autofree gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!address || !bus) {
        std::fprintf(stderr, "fake_portal: no session bus\n");
        return 1;
    }
    // The portal's calls are dispatched in a context of their own, so that the first can be seen coming and held.
    g_autoptr(GMainContext) context = g_main_context_new();
    g_main_context_push_thread_default(context);
    FakePortal portal(address, mode == "noshortcuts" ? 0 : 1);
    if (mode == "refuses")
        portal.failWithError("CreateSession", "org.freedesktop.portal.Error.NotAllowed");
    if (!ownsPortalName(bus)) {
        std::fprintf(stderr, "fake_portal: org.freedesktop.portal.Desktop is not ours\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "hangs")
        for (;;)
            g_usleep(G_USEC_PER_SEC); // the calls wait in the connection until SIGTERM ends the process
    if (stall > 0) {
        waitForCall(context);
        g_usleep(stall * 1000); // the calls queue in the connection meanwhile, and are answered once the loop runs
    }
    g_autoptr(GMainLoop) loop = g_main_loop_new(context, FALSE);
    g_autoptr(GSource) terminated = g_unix_signal_source_new(SIGTERM);
    g_source_set_callback(terminated, [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
    }, loop, nullptr);
    g_source_attach(terminated, context);
    g_main_loop_run(loop);
    std::printf("calls");
    for (const FakePortal::Call& call : portal.calls())
        std::printf(" %s", call.method.c_str());
    std::printf("\n");
    return 0;
}
