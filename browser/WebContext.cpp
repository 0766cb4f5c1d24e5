#include "browser/WebContext.h"

#include "browser/MessagePage.h"
#include "browser/OfflinePage.h"
#include "memory/OfflineCopies.h"
#include "platform/core/ExePath.h"
#include "webprocess/PageMessages.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {
std::string folderIn(const char* base)
{
    g_autofree gchar* folder = g_build_filename(base, "wordlark", nullptr);
    return folder;
}

// What the context is made with; construct-only properties of WebKitWebContext belong here.
GObjectRef<WebKitWebContext> newContext()
{
    const std::string data = folderIn(g_get_user_data_dir());
    const std::string cache = folderIn(g_get_user_cache_dir());
    g_autoptr(WebKitWebsiteDataManager) manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    // Without a storage of their own, cookies would live only as long as the program.
    g_autofree gchar* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // WebKit's default kills no page for its memory: one page could take the machine's. The limit is the smaller of
    // 1 GiB and half the machine's memory; the process is ended there and the view says so.
    constexpr std::uint64_t mib = 1024 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::uint64_t machine = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) / mib : 0;
    const unsigned limit = unsigned(machine ? std::min<std::uint64_t>(1024, machine / 2) : 1024);
    g_autoptr(WebKitMemoryPressureSettings) memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(memory, limit);
    webkit_memory_pressure_settings_set_kill_threshold(memory, 1.0);
    // WebKit looks every 30 s by default, time enough for a page to take gigabytes more.
    webkit_memory_pressure_settings_set_poll_interval(memory, 5.0);
    return GObjectRef<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT,
        "website-data-manager", manager, "memory-pressure-settings", memory, nullptr)));
}

// The folder of the program's web-process extension, web-extension in the program's part folders; empty when it is
// in none.
std::string extensionFolder()
{
    for (const std::string& parts : programPartFolders()) {
        const std::string folder = parts + "/web-extension";
        const std::string file = folder + "/" + pagemessages::extensionFile;
        if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR))
            continue;
        // The sandbox mounts the folder by this name: no link in it.
        g_autofree char* real = realpath(folder.c_str(), nullptr);
        return real ? real : folder;
    }
    return std::string();
}
}

WebContext::WebContext() : context_(newContext())
{
    // What is set on the made context, before its first view loads: the sandbox, the extension (WebKit mounts its
    // folder read-only in the sandbox), then the program's own schemes.
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    const std::string extensions = extensionFolder();
    if (extensions.empty()) {
        std::fprintf(stderr, "wordlark: %s not found beside the program: no page text in the history, no page "
            "selection, no link handed to other programs\n", pagemessages::extensionFile);
    } else {
        webkit_web_context_set_web_extensions_directory(context_.get(), extensions.c_str());
        webkit_web_context_set_web_extensions_initialization_user_data(context_.get(), g_variant_new_int32(pagemessages::protocol));
    }
    registerMessagePages(context_.get());
    registerOfflinePages(context_.get(), OfflineCopies::defaultFolder());
}

bool WebContext::isOwnPage(const char* uri) { return isMessagePageUri(uri) || isOfflinePageUri(uri); }
