#include "browser/PageSelection.h"

#include "platform/gobject/Guarded.h"
#include "platform/webview/PageMessage.h"
#include "webprocess/PageMessages.h"

#include <webkit2/webkit2.h>

namespace {
// The selection after each change, and after a double-click of the user's (a page's made-up one looks nothing up);
// wordlarkSelectionChanged is the web-process extension's, in this world only.
const std::string selectionScript = R"js(
(function () {
    'use strict';
    const post = (doubleClick) => wordlarkSelectionChanged(String(document.getSelection()).slice(0, )js"
    + std::to_string(pagemessages::selectionChars) + R"js(), doubleClick);
    document.addEventListener('selectionchange', () => post(false));
    document.addEventListener('dblclick', (event) => {
        if (event.isTrusted)
            post(true);
    });
})();
)js";
}

PageSelection::PageSelection(WebKitWebView* view) : view_(view)
{
    g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(onMessage), this);
    g_autoptr(WebKitUserScript) script = webkit_user_script_new_for_world(selectionScript.c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, pagemessages::selectionWorld,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view_), script);
}

PageSelection::~PageSelection() { g_signal_handlers_disconnect_by_data(view_, this); }

void PageSelection::copy() { webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY); }

void PageSelection::selectAll() { webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL); }

void PageSelection::onLoadChanged(WebKitWebView*, int event, PageSelection* self)
{
    // A new page starts without a selection and says nothing about it.
    if (event == WEBKIT_LOAD_COMMITTED)
        self->text_.clear();
}

int PageSelection::onMessage(WebKitWebView*, WebKitUserMessage* message, PageSelection* self)
{
    // Only the view's page sends to it, and what its last document sent arrives before the next one is committed.
    const auto changed = pageString(message, pagemessages::selection, pagemessages::selectionBytes);
    const auto doubleClicked = changed ? std::nullopt : pageString(message, pagemessages::doubleClick, pagemessages::selectionBytes);
    if (!changed && !doubleClicked)
        return FALSE;
    self->text_ = changed ? *changed : *doubleClicked;
    if (doubleClicked) {
        // An error must not unwind through WebKit's C frames.
        guarded([&] { self->doubleClick_.emit(self->text_); });
    }
    return TRUE;
}
