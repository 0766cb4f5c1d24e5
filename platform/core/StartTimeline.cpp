#include "platform/core/StartTimeline.h"

#include <glib.h>

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void markStart(const char* name)
{
    static const bool enabled = g_getenv("WORDLARK_TIMELINE") != nullptr;
    if (!enabled)
        return;
    static std::mutex lock; // the window module marks its loading from a thread of its own
    const std::lock_guard<std::mutex> hold(lock);
    static std::set<std::string> marked;
    if (!marked.insert(name).second)
        return;
    std::fprintf(stderr, "timeline %s %lld\n", name, static_cast<long long>(g_get_monotonic_time()));
    std::fflush(stderr);
}
