#include "browser/PageSelection.h"

#include "platform/gobject/Guarded.h"
#include "platform/core/Assert.h"

#include <glibmm/exceptionhandler.h>
#include <webkit2/webkit2.h>

namespace {
constexpr const char* selectionWorld = "wordlark-selection";
constexpr const char* selectionChannel = "wordlarkSelection";
// "s" + the selection after each change, "d" + the selection after a double-click.
constexpr const char* selectionScript = R"js(
(function () {
    const post = (kind) => window.webkit.messageHandlers.wordlarkSelection.postMessage(
        kind + String(document.getSelection()).slice(0, 1000));
    document.addEventListener('selectionchange', () => post('s'));
    document.addEventListener('dblclick', () => post('d'));
})();
)js";
}

PageSelection::PageSelection(WebKitWebView* view) : view_(view), content_(webkit_web_view_get_user_content_manager(view))
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(content_, (std::string("script-message-received::") + selectionChannel).c_str(),
        G_CALLBACK(onMessage), this);
    WL_ASSERT(
        webkit_user_content_manager_register_script_message_handler_in_world(content_, selectionChannel, selectionWorld));
    g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(selectionScript,
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, selectionWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
}

PageSelection::~PageSelection()
{
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(content_, this);
}

void PageSelection::copy() { webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY); }

void PageSelection::selectAll() { webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL); }

void PageSelection::onLoadChanged(WebKitWebView*, int event, PageSelection* self)
{
    // A new page starts without a selection and says nothing about it.
    if (event == WEBKIT_LOAD_COMMITTED)
        self->text_.clear();
}

void PageSelection::onMessage(WebKitUserContentManager*, WebKitJavascriptResult* message, PageSelection* self)
{
    g_autofree char* raw = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    const std::string text = raw ? raw : "";
    if (text.empty())
        return;
    self->text_ = text.substr(1);
    if (text[0] == 'd') {
        // An error must not unwind through WebKit's C frames.
        guarded([&] { self->doubleClick_.emit(self->text_); });
    }
}
