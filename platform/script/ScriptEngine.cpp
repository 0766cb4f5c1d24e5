#include "platform/script/ScriptEngine.h"

#include "platform/com/ComObject.h"
#include "platform/core/Utf16.h"
#include "platform/script/ActiveScript.h"
#include "platform/script/PageRun.h"
#include "platform/script/SyntaxChecker.h"
#include "platform/webview/HtmlDocument.h"

#include <glib.h>

#include <memory>
#include <string_view>
#include <vector>

namespace {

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
        std::vector<std::string> visibleNames;
        bool globalMembers = false;
        const ComPtr<IDispatch> page = pageOfNamedItems(visibleNames, globalMembers);
        if (!page)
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

        void* poll = nullptr;
        site_->QueryInterface(IID_IActiveScriptSiteInterruptPoll, &poll);
        const ComPtr<IActiveScriptSiteInterruptPoll> host(static_cast<IActiveScriptSiteInterruptPoll*>(poll), false);
        const auto hostWish = [&host] {
            const HRESULT wish = host ? host->QueryContinue() : S_OK;
            return wish == S_FALSE ? HostWish::stop : wish == SCRIPT_S_LOOKUPWAITING ? HostWish::lookUpWaiting : HostWish::goOn;
        };
        site_->OnEnterScript();
        const RunOutcome outcome = runInPage(*static_cast<HtmlDocument*>(page.get()), script, visibleNames, globalMembers, hostWish);
        site_->OnLeaveScript();
        switch (outcome.end) {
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
    ComPtr<IDispatch> pageOfNamedItems(std::vector<std::string>& visibleNames, bool& globalMembers)
    {
        ComPtr<IDispatch> page;
        for (const NamedItem& item : items_) {
            IUnknown* object = nullptr;
            if (FAILED(site_->GetItemInfo(item.name.c_str(), SCRIPTINFO_IUNKNOWN, &object, nullptr)) || !object)
                continue;
            const ComPtr<IUnknown> held(object, false);
            void* found = nullptr;
            if (FAILED(held->QueryInterface(IID_HtmlDocument, &found)))
                continue;
            auto* document = static_cast<HtmlDocument*>(found);
            const ComPtr<IDispatch> documentHeld(static_cast<IDispatch*>(document), false);
            if (page && document->view() != static_cast<HtmlDocument*>(page.get())->view())
                continue;
            page = documentHeld;
            if (item.flags & SCRIPTITEM_ISVISIBLE)
                visibleNames.push_back(toUtf8(item.name));
            globalMembers = globalMembers || (item.flags & SCRIPTITEM_GLOBALMEMBERS);
        }
        return page;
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

