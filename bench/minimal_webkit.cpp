// The yardstick for the start-up benchmarks: a bare GTK 3 window holding one WebKitGTK view that loads the URL
// given on the command line, with nothing of Wordlark in it. Prints "load-finished <monotonic µs>" when the
// page has loaded, so a harness can see it without a server of its own. Each line on standard input is loaded
// as the next URL, so that a harness can repeat look-ups.
//
//   minimal_webkit [--sandbox] [--graphics-path] URL
//
// --sandbox turns WebKit's web-process sandbox on, as Wordlark does, for a like-for-like comparison;
// --graphics-path configures the engine's graphics path and memory monitors as Wordlark does (the one piece of
// Wordlark linked in, so the two cannot drift apart). With WORDLARK_TIMELINE set it prints the same start-up
// marks as Wordlark, so a harness can put the two timelines side by side.
#include "app/launcher/GraphicsPath.h"
#include "platform/core/StartTimeline.h"

#include <webkit2/webkit2.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

namespace {

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer)
{
    if (event == WEBKIT_LOAD_FINISHED) {
        markStart("first page");
        std::printf("load-finished %lld\n", static_cast<long long>(g_get_monotonic_time()));
        std::fflush(stdout);
    }
}

gboolean onInputLine(GIOChannel* input, GIOCondition, gpointer view)
{
    gchar* line = nullptr;
    if (g_io_channel_read_line(input, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL)
        return G_SOURCE_REMOVE;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), g_strstrip(line));
    g_free(line);
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv)
{
    markStart("main");
    bool sandbox = false;
    const char* url = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sandbox") == 0)
            sandbox = true;
        else if (std::strcmp(argv[i], "--graphics-path") == 0)
            chooseGraphicsPath();
        else
            url = argv[i];
    }
    if (!url) {
        std::fprintf(stderr, "usage: %s [--sandbox] [--graphics-path] URL\n", argv[0]);
        return 2;
    }

    gtk_init(&argc, &argv);
    if (sandbox)
        webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "minimal_webkit");
    gtk_window_set_default_size(GTK_WINDOW(window), 480, 320);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    markStart("window built");
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
        markStart("window shown");
        return FALSE;
    }), nullptr);
    markStart("url requested");
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP), onInputLine, view);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
