/*
 * Builds a web context whose website data, cache and cookie file sit in wordlark folders below the
 * user's data and cache directories, with the cookie storage set before the context is made from
 * the same manager.
 */
#include "browser/WebDataFolders.h"

#include <webkit2/webkit2.h>

#include <string>

namespace {
std::string folderIn(const char* base)
{
    gchar* folder = g_build_filename(base, "wordlark", nullptr);
    std::string path = folder;
    g_free(folder);
    return path;
}
}

WebKitWebContext* newWebContextInUserFolders()
{
    const std::string data = folderIn(g_get_user_data_dir());
    const std::string cache = folderIn(g_get_user_cache_dir());
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    // Without a storage of their own, cookies would live only as long as the program.
    gchar* cookies = g_build_filename(data.c_str(), "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookies);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    // The context holds its own reference to the manager, so the one from creation is given up
    // here.
    g_object_unref(manager);
    return context;
}
