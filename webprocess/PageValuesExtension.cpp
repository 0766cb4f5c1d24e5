// The program's extension in each web process: it reads what the program wants of a page in the program's own
// script worlds and sends it to the view as user messages with plain values (webprocess/PageMessages.h).
#include "webprocess/PageMessages.h"

#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <string>

namespace {
WebKitWebExtension* theExtension = nullptr;
WebKitScriptWorld* memoryWorld = nullptr;

// UTF-8 text cut to at most bytes, at a character's start.
std::string cut(const char* text, std::size_t bytes)
{
    std::string all = text ? text : "";
    if (all.size() <= bytes)
        return all;
    const char* end = g_utf8_find_prev_char(all.c_str(), all.c_str() + bytes + 1);
    return all.substr(0, end ? std::size_t(end - all.c_str()) : 0);
}

void sendToView(guint64 pageId, const char* name, const std::string& value, std::size_t maxBytes)
{
    WebKitWebPage* page = webkit_web_extension_get_page(theExtension, pageId);
    if (!page || value.size() > maxBytes)
        return;
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, g_variant_new_string(value.c_str())),
        nullptr, nullptr, nullptr);
}

// The functions the worlds' scripts call; a page's own scripts, in another world, never see them.
void selectionChanged(const char* text, gboolean doubleClick, gpointer pageId)
{
    sendToView(GPOINTER_TO_SIZE(pageId), doubleClick ? pagemessages::doubleClick : pagemessages::selection,
        cut(text, pagemessages::selectionBytes), pagemessages::selectionBytes);
}

void linkClicked(const char* href, gpointer pageId)
{
    sendToView(GPOINTER_TO_SIZE(pageId), pagemessages::linkClick, href ? href : "", pagemessages::linkBytes);
}

void frameCompleted(const char* href, gpointer pageId)
{
    sendToView(GPOINTER_TO_SIZE(pageId), pagemessages::frameComplete, href ? href : "", pagemessages::linkBytes);
}

// Which function each world's scripts are given, and in which frames.
struct WorldFunction {
    const char* world;
    bool topDocument; // in the top document only, else in every other frame
    const char* name;
    GCallback callback;
    bool withFlag; // (string, boolean) rather than (string)
};
const WorldFunction worldFunctions[] = {
    {pagemessages::selectionWorld, true, "wordlarkSelectionChanged", G_CALLBACK(selectionChanged), true},
    {pagemessages::clickWorld, true, "wordlarkLinkClicked", G_CALLBACK(linkClicked), false},
    {pagemessages::frameWorld, false, "wordlarkFrameComplete", G_CALLBACK(frameCompleted), false},
};

// A world's window object is new for each document of a frame (and made when the world's first script runs
// there): its function goes in then.
void onWorldCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data)
{
    const auto& wanted = *static_cast<const WorldFunction*>(data);
    if (bool(webkit_frame_is_main_frame(frame)) != wanted.topDocument)
        return;
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    gpointer pageId = GSIZE_TO_POINTER(webkit_web_page_get_id(page));
    g_autoptr(JSCValue) function = wanted.withFlag
        ? jsc_value_new_function(context, wanted.name, wanted.callback, pageId, nullptr, G_TYPE_NONE, 2, G_TYPE_STRING,
              G_TYPE_BOOLEAN)
        : jsc_value_new_function(context, wanted.name, wanted.callback, pageId, nullptr, G_TYPE_NONE, 1, G_TYPE_STRING);
    jsc_context_set_value(context, wanted.name, function);
}

std::string visibleText(WebKitWebPage* page)
{
    // The page's top frame; the newer ways to reach it need a world's window object that already exists.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!frame)
        return std::string();
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, memoryWorld);
    const std::string script = "document.body ? document.body.innerText.slice(0, "
        + std::to_string(pagemessages::pageTextBytes) + ") : ''";
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, script.c_str(), -1);
    jsc_context_clear_exception(context);
    if (!value || !jsc_value_is_string(value))
        return std::string();
    g_autofree gchar* text = jsc_value_to_string(value);
    return cut(text, pagemessages::pageTextBytes);
}

gboolean onPageMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    if (g_strcmp0(webkit_user_message_get_name(message), pagemessages::pageText) != 0)
        return FALSE;
    webkit_user_message_send_reply(message,
        webkit_user_message_new(pagemessages::pageText, g_variant_new_string(visibleText(page).c_str())));
    return TRUE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "user-message-received", G_CALLBACK(onPageMessage), nullptr);
}
}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData)
{
    auto* data = const_cast<GVariant*>(userData);
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_INT32) || g_variant_get_int32(data) != pagemessages::protocol) {
        std::fprintf(stderr, "wordlark: %s belongs to another build of the program; pages send it nothing\n",
            pagemessages::extensionFile);
        return;
    }
    theExtension = extension;
    // The worlds live as long as the process.
    memoryWorld = webkit_script_world_new_with_name(pagemessages::memoryWorld);
    for (const WorldFunction& function : worldFunctions)
        g_signal_connect(webkit_script_world_new_with_name(function.world), "window-object-cleared",
            G_CALLBACK(onWorldCleared), const_cast<WorldFunction*>(&function));
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
