#include "platform/script/ScriptEngine.h"

#include "platform/com/ComObject.h"
#include "platform/core/Utf16.h"
#include "platform/script/ActiveScript.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageDialogs.h"
#include "platform/webview/PageLoss.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr const char* scriptWorld = "wordlark-site-script";
// The script tells the program as it starts, so that its time limit counts from there.
constexpr const char* startChannel = "wordlarkScriptStarted";

// Runs in the isolated world, so the page's own globals and its Content-Security-Policy stay out of the way.
// The text becomes the body of an arrow function made at the world's global level (an indirect eval), under
// `with` scopes: the named items innermost, then the document's members. So the script's names are exactly
// those and the world's own globals (an arrow function has no `arguments`), its declarations stay its own and
// cannot collide with the runner's, and nothing a page element is named can reach the runner. The scopes come
// in through a global that removes itself before the script's first line runs. The text starts on the second
// line of what is evaluated; only plain values come back.
constexpr const char* runBody = R"js(
const global = globalThis;
const items = Object.create(null);
for (const name of itemNames.split('\n'))
    if (name)
        items[name] = document;
const scopes = [globalMembers ? document : items, items];
const key = 'wordlarkScope' + String(Math.random()).slice(2);
Object.defineProperty(global, key, {configurable: true, get() {
    const scope = scopes.shift();
    if (!scopes.length)
        delete global[key];
    return scope;
}});
try {
    window.webkit.messageHandlers.wordlarkScriptStarted.postMessage(runId);
    (0, eval)('(() => { with (' + key + ') with (' + key + ') {\n' + siteScript + '\n} })')();
    return {ok: true};
} catch (error) {
    if (error !== null && typeof error === 'object' && typeof error.line === 'number' && error.line > 1)
        return {ok: false, line: error.line - 1, column: error.column};
    return {ok: false};
} finally {
    delete global[key];
}
)js";

class ScriptError final : public ComObject<ComLifetime::count, IActiveScriptError> {
public:
    ScriptError(std::uint32_t sourceContext, ScriptPosition where, HRESULT code)
        : sourceContext_(sourceContext), where_(where), code_(code)
    {
    }

    HRESULT GetSourcePosition(std::uint32_t* sourceContext, std::uint32_t* line, std::int32_t* position) override
    {
        if (sourceContext)
            *sourceContext = sourceContext_;
        if (line)
            *line = where_.line;
        if (position)
            *position = where_.position;
        return S_OK;
    }
    HRESULT GetExceptionInfo(EXCEPINFO* info) override
    {
        if (!info)
            return E_POINTER;
        info->scode = code_;
        return S_OK;
    }

private:
    ~ScriptError() override = default;

    std::uint32_t sourceContext_;
    ScriptPosition where_;
    HRESULT code_;
};

// What came back from the page; shared with the callback, which may arrive after the engine gave up waiting.
struct PageCall {
    bool finished = false;
    bool succeeded = false;
    std::optional<ScriptPosition> errorAt; // from JavaScriptCore's 1-based line and column
};

// How a run ended when the page did not answer in time, or the host stopped it.
enum class RunEnd { answered, runLimit, pageNotAnswering, stoppedByHost };

// When the script started in the page, with the dialogs' waiting time then.
struct RunStart {
    WebKitWebView* view = nullptr;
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
    start->dialogWaitingAt = pageDialogWaitingTime(start->view);
}

int nextRunId = 0;

void onPageCallFinished(GObject* view, GAsyncResult* result, gpointer data)
{
    const std::unique_ptr<std::shared_ptr<PageCall>> holder(static_cast<std::shared_ptr<PageCall>*>(data));
    PageCall& call = **holder;
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    call.finished = true;
    if (!value) {
        g_error_free(error);
        return;
    }
    JSCValue* ok = jsc_value_object_get_property(value, "ok");
    call.succeeded = jsc_value_to_boolean(ok);
    JSCValue* line = jsc_value_object_get_property(value, "line");
    JSCValue* column = jsc_value_object_get_property(value, "column");
    if (jsc_value_is_number(line) && jsc_value_to_int32(line) >= 1) {
        const std::int32_t columnNumber = jsc_value_is_number(column) ? jsc_value_to_int32(column) : 1;
        call.errorAt = ScriptPosition{std::uint32_t(jsc_value_to_int32(line) - 1), columnNumber > 0 ? columnNumber - 1 : 0};
    }
    g_object_unref(column);
    g_object_unref(line);
    g_object_unref(ok);
    g_object_unref(value);
}


SyntaxChecker& syntaxChecker()
{
    static SyntaxChecker checker;
    return checker;
}

// One instance serves one run: site, named items, started and connected, then each ParseScriptText runs its
// text at once against the page that the named items stand for, waiting for WebKit's answer while GTK events
// go on being handled. Text handed over before the engine is started is refused rather than kept; an item
// name, context object, end delimiter, flags, result variant and exception information are not looked at.
class WebKitScriptEngine final : public ComObject<ComLifetime::count, IActiveScript, IActiveScriptParse32> {
public:
    HRESULT InitNew() override
    {
        if (state_ != SCRIPTSTATE_UNINITIALIZED)
            return E_UNEXPECTED;
        changeState(SCRIPTSTATE_INITIALIZED);
        return S_OK;
    }

    HRESULT SetScriptSite(IActiveScriptSite* site) override
    {
        if (!site)
            return E_POINTER;
        if (site_ || state_ == SCRIPTSTATE_CLOSED)
            return E_UNEXPECTED;
        site_ = site;
        return S_OK;
    }

    HRESULT SetScriptState(SCRIPTSTATE state) override
    {
        if (state != SCRIPTSTATE_STARTED && state != SCRIPTSTATE_CONNECTED && state != SCRIPTSTATE_DISCONNECTED)
            return E_NOTIMPL;
        if (!site_ || state_ == SCRIPTSTATE_UNINITIALIZED || state_ == SCRIPTSTATE_CLOSED)
            return E_UNEXPECTED;
        changeState(state);
        return S_OK;
    }

    HRESULT GetScriptState(SCRIPTSTATE* state) override
    {
        if (!state)
            return E_POINTER;
        *state = state_;
        return S_OK;
    }

    HRESULT Close() override
    {
        if (state_ == SCRIPTSTATE_CLOSED)
            return S_FALSE;
        changeState(SCRIPTSTATE_CLOSED);
        items_.clear();
        site_.reset();
        return S_OK;
    }

    HRESULT AddNamedItem(LPCOLESTR name, std::uint32_t flags) override
    {
        if (!name)
            return E_INVALIDARG;
        if (state_ == SCRIPTSTATE_CLOSED)
            return E_UNEXPECTED;
        items_.push_back(NamedItem{name, flags});
        return S_OK;
    }

    HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR, IUnknown*, LPCOLESTR, std::uint32_t sourceContextCookie,
        std::uint32_t startingLineNumber, std::uint32_t, VARIANT*, EXCEPINFO*) override
    {
        if (state_ != SCRIPTSTATE_STARTED && state_ != SCRIPTSTATE_CONNECTED)
            return E_UNEXPECTED;
        WebKitWebView* view = nullptr;
        std::vector<std::string> visibleNames;
        bool globalMembers = false;
        const ComPtr<IUnknown> page = pageOfNamedItems(view, visibleNames, globalMembers);
        if (!view)
            return E_FAIL;

        const std::string script = toUtf8(code ? std::u16string_view(code) : std::u16string_view());
        auto reportAt = [&](ScriptPosition where, HRESULT code) {
            where.line += startingLineNumber;
            const ComPtr<IActiveScriptError> error(new ScriptError(sourceContextCookie, where, code));
            site_->OnScriptError(error.get());
            return SCRIPT_E_REPORTED;
        };

        // An empty text runs nothing; calling into the page for it would only wake the page's process.
        if (script.empty())
            return S_OK;

        // The whole text is compiled before any of it runs.
        if (const auto syntaxError = syntaxChecker().firstError(script))
            return reportAt(*syntaxError, E_FAIL);

        site_->OnEnterScript();
        PageCall outcome;
        const RunEnd end = runInPage(view, script, visibleNames, globalMembers, outcome);
        site_->OnLeaveScript();
        switch (end) {
        case RunEnd::runLimit:
            return reportAt(ScriptPosition{0, 0}, SCRIPT_E_RUNLIMIT);
        case RunEnd::pageNotAnswering:
        case RunEnd::stoppedByHost:
            return E_ABORT; // the page's message says what happened, or the host asked for nothing more
        case RunEnd::answered:
            break;
        }
        if (outcome.succeeded)
            return S_OK;
        // A thrown value that is not an Error carries no position of its own; the start of the script stands for it.
        return reportAt(outcome.errorAt.value_or(ScriptPosition{0, 0}), E_FAIL);
    }

private:
    struct NamedItem {
        std::u16string name;
        std::uint32_t flags;
    };

    ~WebKitScriptEngine() = default;

    void changeState(SCRIPTSTATE state)
    {
        state_ = state;
        if (site_)
            site_->OnStateChange(state);
    }

    // The page behind the named items (the first one that is a document of a web view), the names under which
    // the script sees it, and whether its members are global names.
    ComPtr<IUnknown> pageOfNamedItems(WebKitWebView*& view, std::vector<std::string>& visibleNames, bool& globalMembers)
    {
        ComPtr<IUnknown> page;
        for (const NamedItem& item : items_) {
            IUnknown* object = nullptr;
            if (FAILED(site_->GetItemInfo(item.name.c_str(), SCRIPTINFO_IUNKNOWN, &object, nullptr)) || !object)
                continue;
            const ComPtr<IUnknown> held(object, false);
            void* document = nullptr;
            if (FAILED(held->QueryInterface(IID_HtmlDocument, &document)))
                continue;
            const ComPtr<IUnknown> documentHeld(static_cast<IDispatch*>(static_cast<HtmlDocument*>(document)), false);
            WebKitWebView* itemView = static_cast<HtmlDocument*>(document)->view();
            if (view && itemView != view)
                continue;
            view = itemView;
            page = documentHeld;
            if (item.flags & SCRIPTITEM_ISVISIBLE)
                visibleNames.push_back(toUtf8(item.name));
            globalMembers = globalMembers || (item.flags & SCRIPTITEM_GLOBALMEMBERS);
        }
        return page;
    }

    // Runs the script in the page and waits, handling other events, until the page answers or the run ends:
    // at the run limit, counted from the script's start without the time the page's dialogs wait; when a look-up
    // waits and the page has not let the script start within the limit; or when the host asks to stop.
    RunEnd runInPage(WebKitWebView* view, const std::string& script, const std::vector<std::string>& visibleNames,
        bool globalMembers, PageCall& outcome)
    {
        // WebKit takes no arrays as arguments; a name with a line break could never be named by a script.
        std::string names;
        for (const std::string& name : visibleNames)
            names += name + '\n';
        RunStart start;
        start.view = view;
        start.runId = ++nextRunId;
        GVariantBuilder arguments;
        g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&arguments, "{sv}", "siteScript", g_variant_new_string(script.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "itemNames", g_variant_new_string(names.c_str()));
        g_variant_builder_add(&arguments, "{sv}", "globalMembers", g_variant_new_int32(globalMembers ? 1 : 0));
        g_variant_builder_add(&arguments, "{sv}", "runId", g_variant_new_int32(start.runId));

        g_object_ref(view);
        WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
        if (!g_object_get_data(G_OBJECT(content), startChannel)) {
            webkit_user_content_manager_register_script_message_handler_in_world(content, startChannel, scriptWorld);
            g_object_set_data(G_OBJECT(content), startChannel, GINT_TO_POINTER(1));
        }
        const gulong startHandler = g_signal_connect(content,
            (std::string("script-message-received::") + startChannel).c_str(), G_CALLBACK(onScriptStarted), &start);
        GCancellable* cancellable = g_cancellable_new();
        const auto call = std::make_shared<PageCall>();
        webkit_web_view_call_async_javascript_function(view, runBody, -1, g_variant_builder_end(&arguments),
            scriptWorld, scriptWorld, cancellable, onPageCallFinished, new std::shared_ptr<PageCall>(call));

        void* poll = nullptr;
        site_->QueryInterface(IID_IActiveScriptSiteInterruptPoll, &poll);
        const ComPtr<IActiveScriptSiteInterruptPoll> host(static_cast<IActiveScriptSiteInterruptPoll*>(poll), false);
        // A nested loop, as a modal box has: the page answers through the main loop. The tick looks at the clock.
        const guint tick = g_timeout_add(50, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
        constexpr gint64 limit = gint64(scriptRunLimitSeconds) * G_USEC_PER_SEC;
        gint64 lookUpWaitingSince = 0;
        RunEnd end = RunEnd::answered;
        while (!call->finished) {
            g_main_context_iteration(nullptr, TRUE);
            if (call->finished)
                break;
            const gint64 now = g_get_monotonic_time();
            const HRESULT wish = host ? host->QueryContinue() : S_OK;
            if (wish == S_FALSE) {
                end = RunEnd::stoppedByHost;
                break;
            }
            if (wish == SCRIPT_S_LOOKUPWAITING) {
                closePageDialogs(view); // the page is about to go: its dialog goes with it
                if (!lookUpWaitingSince)
                    lookUpWaitingSince = now;
            }
            if (start.started && now - start.at - (pageDialogWaitingTime(view) - start.dialogWaitingAt) >= limit) {
                end = RunEnd::runLimit;
                break;
            }
            if (!start.started && lookUpWaitingSince && now - lookUpWaitingSince >= limit) {
                end = RunEnd::pageNotAnswering;
                break;
            }
        }
        g_source_remove(tick);
        g_signal_handler_disconnect(content, startHandler);

        if (end == RunEnd::answered)
            outcome = *call;
        else {
            g_cancellable_cancel(cancellable);
            // The script or the page never ended: its web process goes, and the page with it; the next page gets a
            // new one. A host that stopped the run is going away, and its view with it.
            if (end != RunEnd::stoppedByHost)
                stopPage(view, end == RunEnd::runLimit ? PageLoss::scriptTimeLimit : PageLoss::notAnswering);
        }
        g_object_unref(cancellable);
        g_object_unref(view);
        return end;
    }

    SCRIPTSTATE state_ = SCRIPTSTATE_UNINITIALIZED;
    ComPtr<IActiveScriptSite> site_;
    std::vector<NamedItem> items_;
};

} // namespace

void registerWebKitScriptEngine()
{
    registerComponentClass(u"JavaScript", [] { return ComPtr<IUnknown>(static_cast<IActiveScript*>(new WebKitScriptEngine)); });
}

SyntaxChecker::SyntaxChecker(std::string acornFile) : acornFile_(std::move(acornFile)) {}

SyntaxChecker::~SyntaxChecker()
{
    if (acornParse_)
        g_object_unref(acornParse_);
    if (context_)
        g_object_unref(context_);
}

std::optional<ScriptPosition> SyntaxChecker::firstError(const std::string& script)
{
    if (!context_)
        context_ = jsc_context_new();
    JSCException* exception = nullptr;
    const JSCCheckSyntaxResult result = jsc_context_check_syntax(
        context_, script.data(), gssize(script.size()), JSC_CHECK_SYNTAX_MODE_SCRIPT, scriptWorld, 1, &exception);
    if (result == JSC_CHECK_SYNTAX_RESULT_SUCCESS) {
        if (exception)
            g_object_unref(exception);
        return std::nullopt;
    }
    const guint line = exception ? jsc_exception_get_line_number(exception) : 1;
    if (exception)
        g_object_unref(exception);
    const ScriptPosition lineOnly{line > 0 ? line - 1 : 0, 0};
    // acorn may know less (or more) of the language than JavaScriptCore: its position counts only on the same line.
    if (const auto exact = acornPosition(script); exact && exact->line == lineOnly.line)
        return exact;
    return lineOnly;
}

std::optional<ScriptPosition> SyntaxChecker::acornPosition(const std::string& script)
{
    if (!acornLoadTried_) {
        acornLoadTried_ = true;
        gchar* source = nullptr;
        gsize length = 0;
        if (g_file_get_contents(acornFile_.c_str(), &source, &length, nullptr)) {
            JSCValue* loaded = jsc_context_evaluate_with_source_uri(context_, source, gssize(length), acornFile_.c_str(), 1);
            g_object_unref(loaded);
            g_free(source);
            static constexpr const char* parseFunction = R"js(
(function (script) {
    if (typeof acorn !== 'object' || typeof acorn.parse !== 'function')
        return null;
    try {
        acorn.parse(script, {ecmaVersion: 'latest'});
        return null;
    } catch (error) {
        return error.loc ? {line: error.loc.line, column: error.loc.column} : null;
    }
}))js";
            acornParse_ = jsc_context_evaluate(context_, parseFunction, -1);
            jsc_context_clear_exception(context_);
            if (!jsc_value_is_function(acornParse_)) {
                g_object_unref(acornParse_);
                acornParse_ = nullptr;
            }
        }
    }
    if (!acornParse_)
        return std::nullopt;

    JSCValue* found = jsc_value_function_call(acornParse_, G_TYPE_STRING, script.c_str(), G_TYPE_NONE);
    jsc_context_clear_exception(context_);
    std::optional<ScriptPosition> position;
    if (found && jsc_value_is_object(found)) {
        JSCValue* line = jsc_value_object_get_property(found, "line");
        JSCValue* column = jsc_value_object_get_property(found, "column");
        if (jsc_value_is_number(line) && jsc_value_is_number(column) && jsc_value_to_int32(line) >= 1)
            position = ScriptPosition{std::uint32_t(jsc_value_to_int32(line) - 1), jsc_value_to_int32(column)};
        g_object_unref(column);
        g_object_unref(line);
    }
    if (found)
        g_object_unref(found);
    return position;
}
