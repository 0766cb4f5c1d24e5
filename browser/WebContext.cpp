#include "browser/WebContext.h"

#include "browser/MessagePage.h"
#include "browser/OfflinePage.h"
#include "memory/OfflineCopies.h"

#include <webkit2/webkit2.h>

#include <string>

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
    return GObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager));
}
}

WebContext::WebContext() : context_(newContext())
{
    // What is set on the made context, before its first view loads: the sandbox, then the program's own schemes.
    webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    registerMessagePages(context_.get());
    registerOfflinePages(context_.get(), OfflineCopies::defaultFolder());
}

bool WebContext::isOwnPage(const char* uri) { return isMessagePageUri(uri) || isOfflinePageUri(uri); }
