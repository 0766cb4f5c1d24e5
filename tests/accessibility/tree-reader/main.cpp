// Prints the accessibility tree of one running process as a screen reader sees it through AT-SPI, one
// object a line: depth, role, name and the states that matter here, separated by tabs.
//   accessible-tree PID [MAX_DEPTH]
//   accessible-tree --listen PID EVENT      prints "ready", then the role and name of each object of that
//                                            process that raises EVENT (e.g. object:property-change:accessible-name),
//                                            for 30 s
// Waits up to 20 s for the process to appear on the accessibility bus; exits 1 if it never does.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Looks the states up in the order of the table, not in the order AT-SPI holds them, so the text
// is the same for the same set: a selected object that is showing gives "selected,showing". An
// object with none of these states, or whose state set cannot be had, gives an empty field.
std::string statesOf(AtspiAccessible* object)
{
    static const std::pair<AtspiStateType, const char*> named[] = {
        {ATSPI_STATE_SELECTED, "selected"},
        {ATSPI_STATE_FOCUSED, "focused"},
        {ATSPI_STATE_FOCUSABLE, "focusable"},
        {ATSPI_STATE_SHOWING, "showing"},
        {ATSPI_STATE_CHECKED, "checked"},
    };
    std::string text;
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    for (const auto& [state, name] : named) {
        if (states && atspi_state_set_contains(states, state))
            text += std::string(text.empty() ? "" : ",") + name;
    }
    if (states)
        g_object_unref(states);
    return text;
}

// Tabs part the fields and line ends part the objects, so either one inside a role or name becomes
// a space: "Save\tAs" prints as "Save As". A null text, from a call that failed, becomes an empty
// field.
std::string oneLine(const char* text)
{
    std::string line = text ? text : "";
    for (char& c : line)
        if (c == '\n' || c == '\t')
            c = ' ';
    return line;
}

// Prints an object before its children and goes down child by child, so the depths alone are
// enough to rebuild the tree from the lines.
void print(AtspiAccessible* object, int depth, int maxDepth)
{
    gchar* role = atspi_accessible_get_role_name(object, nullptr);
    gchar* name = atspi_accessible_get_name(object, nullptr);
    std::printf("%d\t%s\t%s\t%s\n", depth, oneLine(role).c_str(), oneLine(name).c_str(), statesOf(object).c_str());
    g_free(role);
    g_free(name);
    // An object at maxDepth is still printed, but not its children: with maxDepth 0 the
    // application is the one line.
    if (depth >= maxDepth)
        return;
    const int count = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
        // The tree belongs to a live process, so a child that was counted may be gone when it is
        // fetched.
        if (!child)
            continue;
        print(child, depth + 1, maxDepth);
        g_object_unref(child);
    }
}

// The caller owns the reference it gets and must release it; null when no application on the
// desktop has that pid.
AtspiAccessible* applicationOf(guint pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    // Stops at the first match, whose reference is kept for the caller, while those of the
    // applications passed over are released on the way.
    for (int i = 0; i < count && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (application && atspi_accessible_get_process_id(application, nullptr) == pid)
            found = application;
        else if (application)
            g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

struct Listening {
    guint pid;
    GMainLoop* loop;
};

void onEvent(AtspiEvent* event, void* data)
{
    auto* listening = static_cast<Listening*>(data);
    // The listener hears this type of event from the whole desktop, so events of other processes
    // are dropped here.
    if (!event->source || atspi_accessible_get_process_id(event->source, nullptr) != listening->pid)
        return;
    gchar* role = atspi_accessible_get_role_name(event->source, nullptr);
    gchar* name = atspi_accessible_get_name(event->source, nullptr);
    std::printf("%s\t%s\n", oneLine(role).c_str(), oneLine(name).c_str());
    // Output to a pipe is held back in a buffer, so without this the reading process would not see
    // the line while the loop still runs.
    std::fflush(stdout);
    g_free(role);
    g_free(name);
}

int listen(guint pid, const char* eventType)
{
    // The callback gets a pointer to this local, which holds because the main loop runs inside
    // this function.
    Listening listening{pid, g_main_loop_new(nullptr, FALSE)};
    AtspiEventListener* listener = atspi_event_listener_new(onEvent, &listening, nullptr);
    if (!atspi_event_listener_register(listener, eventType, nullptr))
        return 1;
    // Comes after the registration, so a process that waits for this line knows that the listener
    // was accepted.
    std::printf("ready\n");
    std::fflush(stdout);
    g_timeout_add_seconds(30, [](void* loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return int(G_SOURCE_REMOVE);
    }, listening.loop);
    g_main_loop_run(listening.loop);
    return 0;
}

}

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PID [MAX_DEPTH] | --listen PID EVENT\n", argv[0]);
        return 2;
    }
    if (atspi_init() < 0)
        return 1;
    if (std::string(argv[1]) == "--listen" && argc == 4)
        return listen(guint(std::strtoul(argv[2], nullptr, 10)), argv[3]);
    const guint pid = guint(std::strtoul(argv[1], nullptr, 10));
    // The application itself has depth 0, so the default of 12 prints up to 13 levels.
    const int maxDepth = argc > 2 ? std::atoi(argv[2]) : 12;
    AtspiAccessible* application = nullptr;
    // 200 tries with 100 ms between them make the 20 s, plus the time the calls themselves take.
    for (int attempt = 0; attempt < 200 && !application; ++attempt) {
        application = applicationOf(pid);
        if (!application)
            g_usleep(100 * 1000);
    }
    if (!application) {
        std::fprintf(stderr, "process %u is not on the accessibility bus\n", pid);
        return 1;
    }
    print(application, 0, maxDepth);
    g_object_unref(application);
    return 0;
}
