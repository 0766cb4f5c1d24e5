#include "platform/script/PageRun.h"

#include "platform/gobject/GObjectRef.h"
#include "platform/script/RunLimit.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"

#include <webkit2/webkit2.h>

#include <memory>

namespace {

constexpr const char* scriptWorld = "wordlark-site-script";
// The script tells the program as it starts, so that its time limit counts from there.
constexpr const char* startChannel = "wordlarkScriptStarted";

// Runs in the isolated world, so the page's own globals and its Content-Security-Policy stay out of the way.
// Everything here and the script itself are strict code: JavaScriptCore hands a page that our script calls
// synchronously (an element's reaction to a change) its caller only when that is a sloppy function, and through a
// function of this world the page would reach the world's global. The script's names come from one scope
// object: the named items, then the document's members, looked up on the document's own prototypes first, so
// that an element a page names like a member hides nothing. A scope object needs `with`, which only sloppy code
// may write: the text becomes the body of a strict arrow function called inside a sloppy one that does nothing
// else, both made at the world's global level (an indirect eval). So the script's declarations stay its own and
// cannot collide with the runner's, an arrow function has no `arguments`, and the scope comes in through a
// global that removes itself before the script's first line runs. The text starts on the second line of what is
// evaluated; only plain values come back.
constexpr const char* runBody = R"js(
'use strict';
const global = globalThis;
const items = new Map();
for (const name of itemNames.split('\n'))
    if (name)
        items.set(name, document);
const member = (name) => {
    for (let object = Object.getPrototypeOf(document); object; object = Object.getPrototypeOf(object)) {
        const found = Object.getOwnPropertyDescriptor(object, name);
        if (found)
            return found;
    }
    return globalMembers ? Object.getOwnPropertyDescriptor(document, name) : undefined;
};
const methods = new Map();
const scope = new Proxy(Object.create(null), {
    has(target, name) {
        return typeof name === 'string' && (items.has(name) || (globalMembers && member(name) !== undefined));
    },
    get(target, name) {
        if (typeof name !== 'string')
            return undefined;
        if (items.has(name))
            return items.get(name);
        const found = member(name);
        if (!found)
            return undefined;
        if (found.get)
            return found.get.call(document);
        if (typeof found.value !== 'function')
            return found.value;
        // Called by a bare name, a method still has the document for `this`.
        if (!methods.has(found.value))
            methods.set(found.value, found.value.bind(document));
        return methods.get(found.value);
    },
    set(target, name, value) {
        if (items.has(name)) {
            items.set(name, value);
            return true;
        }
        const found = member(name);
        if (found && found.set) {
            found.set.call(document, value);
            return true;
        }
        return Reflect.set(document, name, value);
    },
});
const key = 'wordlarkScope' + String(Math.random()).slice(2);
Object.defineProperty(global, key, {configurable: true, get() {
    delete global[key];
    return scope;
}});
try {
    window.webkit.messageHandlers.wordlarkScriptStarted.postMessage(runId);
    (0, eval)('(() => { with (' + key + ') return (() => { "use strict";\n' + siteScript + '\n})(); })')();
    return {ok: true};
} catch (error) {
    if (error !== null && typeof error === 'object' && typeof error.line === 'number' && error.line > 1)
        return {ok: false, line: error.line - 1, column: error.column};
    return {ok: false};
} finally {
    delete global[key];
}
)js";

// What came back from the page; shared with the callback, which may arrive after the engine gave up waiting.
struct PageCall {
    bool finished = false;
    bool succeeded = false;
    std::optional<ScriptPosition> errorAt; // from JavaScriptCore's 1-based line and column
};

// The view's side of the page as the run sees it across its nested loop, in which the view may go: then its dialogs
// have stopped waiting, and the page's web process is ended without a view to report it.
class RunHost {
public:
    RunHost(WebKitWebView* view, std::weak_ptr<PageHost> host) : view_(view), host_(std::move(host)) {}

    gint64 dialogWaitingTime()
    {
        if (const auto host = host_.lock())
            dialogWaiting_ = host->dialogs().waitingTime();
        return dialogWaiting_;
    }
    void closeDialogs()
    {
        if (const auto host = host_.lock())
            host->dialogs().closeAll();
    }
    void stopPage(PageLoss cause)
    {
        if (const auto host = host_.lock())
            host->stopPage(cause);
        else
            webkit_web_view_terminate_web_process(view_);
    }

private:
    WebKitWebView* view_;
    std::weak_ptr<PageHost> host_;
    gint64 dialogWaiting_ = 0;
};

// When the script started in the page, with the dialogs' waiting time then.
struct RunStart {
    RunHost* host = nullptr;
    int runId = 0;
    bool started = false;
    gint64 at = 0;
    gint64 dialogWaitingAt = 0;
};

void onScriptStarted(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data)
{
    auto* start = static_cast<RunStart*>(data);
    if (start->started || jsc_value_to_int32(webkit_javascript_result_get_js_value(message)) != start->runId)
        return;
    start->started = true;
    start->at = g_get_monotonic_time();
    start->dialogWaitingAt = start->host->dialogWaitingTime();
}

int nextRunId = 0;

void onPageCallFinished(GObject* view, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<std::shared_ptr<PageCall>> holder(static_cast<std::shared_ptr<PageCall>*>(data));
    PageCall& call = **holder;
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    call.finished = true;
    if (!value)
        return;
    g_autoptr(JSCValue) ok = jsc_value_object_get_property(value, "ok");
    call.succeeded = jsc_value_to_boolean(ok);
    g_autoptr(JSCValue) line = jsc_value_object_get_property(value, "line");
    g_autoptr(JSCValue) column = jsc_value_object_get_property(value, "column");
    if (jsc_value_is_number(line) && jsc_value_to_int32(line) >= 1) {
        const std::int32_t columnNumber = jsc_value_is_number(column) ? jsc_value_to_int32(column) : 1;
        call.errorAt = ScriptPosition{std::uint32_t(jsc_value_to_int32(line) - 1), columnNumber > 0 ? columnNumber - 1 : 0};
    }
}


} // namespace

RunOutcome runInPage(const HtmlDocument& page, const std::string& script, const std::vector<std::string>& visibleNames,
    bool globalMembers, const std::function<HostWish()>& hostWish)
{
    // Held across the nested loop, in which the window and its view may go.
    const auto held = GObjectRef<WebKitWebView>::share(page.view());
    WebKitWebView* view = held.get();
    RunHost host(view, page.host());
    // WebKit takes no arrays as arguments; a name with a line break could never be named by a script.
    std::string names;
    for (const std::string& name : visibleNames)
        names += name + '\n';
    RunStart start;
    start.host = &host;
    start.runId = ++nextRunId;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&arguments, "{sv}", "siteScript", g_variant_new_string(script.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "itemNames", g_variant_new_string(names.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "globalMembers", g_variant_new_int32(globalMembers ? 1 : 0));
    g_variant_builder_add(&arguments, "{sv}", "runId", g_variant_new_int32(start.runId));

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    // Refused, harmlessly, when an earlier run on this view has registered it.
    webkit_user_content_manager_register_script_message_handler_in_world(content, startChannel, scriptWorld);
    // Bound to start, which lives on this stack: disconnected before the function returns, on every path.
    const gulong startHandler = g_signal_connect(content,
        (std::string("script-message-received::") + startChannel).c_str(), G_CALLBACK(onScriptStarted), &start);
    const auto cancellable = GObjectRef<GCancellable>::adopt(g_cancellable_new());
    const auto call = std::make_shared<PageCall>();
    webkit_web_view_call_async_javascript_function(view, runBody, -1, g_variant_builder_end(&arguments),
        scriptWorld, scriptWorld, cancellable.get(), onPageCallFinished, new std::shared_ptr<PageCall>(call));

    // A nested loop, as a modal box has: the page answers through the main loop. The tick looks at the clock.
    const guint tick = g_timeout_add(50, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    constexpr gint64 limit = gint64(scriptRunLimitSeconds) * G_USEC_PER_SEC;
    gint64 lookUpWaitingSince = 0;
    RunOutcome outcome;
    while (!call->finished) {
        g_main_context_iteration(nullptr, TRUE);
        if (call->finished)
            break;
        const gint64 now = g_get_monotonic_time();
        const HostWish wish = hostWish ? hostWish() : HostWish::goOn;
        if (wish == HostWish::stop) {
            outcome.end = RunEnd::stoppedByHost;
            break;
        }
        if (wish == HostWish::lookUpWaiting) {
            host.closeDialogs(); // the page is about to go: its dialog goes with it
            if (!lookUpWaitingSince)
                lookUpWaitingSince = now;
        }
        if (start.started && now - start.at - (host.dialogWaitingTime() - start.dialogWaitingAt) >= limit) {
            outcome.end = RunEnd::runLimit;
            break;
        }
        if (!start.started && lookUpWaitingSince && now - lookUpWaitingSince >= limit) {
            outcome.end = RunEnd::pageNotAnswering;
            break;
        }
    }
    g_source_remove(tick);
    g_signal_handler_disconnect(content, startHandler);

    if (outcome.end == RunEnd::answered) {
        outcome.succeeded = call->succeeded;
        outcome.errorAt = call->errorAt;
    } else {
        g_cancellable_cancel(cancellable.get());
        // The script or the page never ended: its web process goes, and the page with it. A host that stopped the
        // run is going away, and its view with it.
        if (outcome.end != RunEnd::stoppedByHost)
            host.stopPage(outcome.end == RunEnd::runLimit ? PageLoss::scriptTimeLimit : PageLoss::notAnswering);
    }
    return outcome;
}
