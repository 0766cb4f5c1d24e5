/*
 * Runs a site's script against a document in a script engine that is created for the run and
 * closed at its end. The runner is also the engine's site: during the run the engine calls back
 * into it to fetch the document, to report errors and to ask whether to go on. Errors appear in
 * message boxes, at most one per site, and a new run is turned away while an error is showing.
 */
#include "browser/Script.h"

#include "platform/core/Assert.h"
#include "platform/desktop/MessageBox.h"
#include "browser/LostPage.h"
#include "platform/webview/PageLoss.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

// The boxes' callbacks hold a pointer to this runner, so no box may outlive it.
ScriptRunner::~ScriptRunner() { closeBoxes(); }

void ScriptRunner::closeBoxes()
{
    // Closing a box can run the callback made in showError, which erases from boxes_; the walk
    // therefore goes over a copy.
    for (const Box& box : std::vector<Box>(boxes_))
        gtk_widget_destroy(box.window);
}

void ScriptRunner::showError(const std::string& text)
{
    // A site whose box is still open gets no second one; its further errors go to standard error.
    if (std::any_of(boxes_.begin(), boxes_.end(), [this](const Box& box) { return box.site == site_; })) {
        std::fprintf(stderr, "wordlark: %s: %s\n", site_.c_str(), text.c_str());
        return;
    }
    // The box can stay open after site_ has moved on, so the callback keeps its own copy. Erasing
    // by site is enough, as a site has one box at most.
    const std::string site = site_;
    GtkWidget* window = openMessageBox(text, "SCRIPT ERROR", [this, site] {
        boxes_.erase(std::remove_if(boxes_.begin(), boxes_.end(), [&](const Box& box) { return box.site == site; }),
            boxes_.end());
    });
    boxes_.push_back({site, window});
}

void ScriptRunner::run(const std::u16string& script, IDispatch* document, const std::string& site)
{
    // Checked before site_ and document_ change, so a refused run leaves both as they were.
    if (showingError()) {
        std::fprintf(stderr, "wordlark: %s: the site script did not run while an error of an earlier run is shown\n",
            site.c_str());
        return;
    }
    site_ = site;

    // The new document's reference is taken before the previous one goes.
    document_ = document;

    CLSID engineClass;
    HRESULT hr = CLSIDFromProgID(u"JavaScript", &engineClass);
    WL_ASSERT(SUCCEEDED(hr));

    void* created = nullptr;
    hr = CoCreateInstance(engineClass, nullptr, CLSCTX_ALL, IID_IActiveScript, &created);
    WL_ASSERT(SUCCEEDED(hr));
    const ComPtr<IActiveScript> engine(static_cast<IActiveScript*>(created), false);

    void* parseInterface = nullptr;
    // The result code is not looked at: without the interface the pointer stays null, which the
    // assertion below catches.
    engine->QueryInterface(IID_IActiveScriptParse32, &parseInterface);
    const ComPtr<IActiveScriptParse32> parser(static_cast<IActiveScriptParse32*>(parseInterface), false);
    WL_ASSERT(!(!parser));

    parser->InitNew();

    hr = engine->SetScriptSite(this);
    WL_ASSERT(SUCCEEDED(hr));
    // The name must match the one GetItemInfo answers to. Global members let the script leave the
    // prefix out: title then means document.title.
    hr = engine->AddNamedItem(u"document", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    WL_ASSERT(SUCCEEDED(hr));
    hr = engine->SetScriptState(SCRIPTSTATE_STARTED);
    WL_ASSERT(SUCCEEDED(hr));
    hr = engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    WL_ASSERT(SUCCEEDED(hr));

    // A faulty script has been reported to the site (OnScriptError) by now; the run goes on to close the engine.
    running_ = true;
    // Cleared for each run, so that a stop asked of an earlier script does not end this one.
    lookUpWaiting_ = stopRequested_ = false;
    // The script's top-level code runs inside this call, and the engine's calls to the site come
    // from within it.
    parser->ParseScriptText(script.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr);
    running_ = false;

    // Closing makes the engine let go of the site and of the document it was given.
    hr = engine->Close();
    WL_ASSERT(SUCCEEDED(hr));
}


// With this answer the engine falls back to the system's locale.
HRESULT ScriptRunner::GetLCID(LCID*) { return E_NOTIMPL; }

HRESULT ScriptRunner::GetItemInfo(LPCOLESTR name, std::uint32_t mask, IUnknown** item, ITypeInfo** typeInfo)
{
    // No type information is ever handed out.
    if (typeInfo)
        *typeInfo = nullptr;
    if (item)
        *item = nullptr;
    // Both outputs are already null here, so a failing answer leaves no stray pointer. A request
    // for type information alone ends here too, even for the document.
    if (!(mask & SCRIPTINFO_IUNKNOWN) || !name || std::u16string_view(name) != u"document")
        return TYPE_E_ELEMENTNOTFOUND;
    if (!item)
        return E_POINTER;
    *item = document_.get();
    // The engine releases what it receives, so it needs a reference of its own.
    if (*item)
        (*item)->AddRef();
    return S_OK;
}

HRESULT ScriptRunner::GetDocVersionString(BSTR* version)
{
    // The caller owns the string and frees it.
    if (!version)
        return E_POINTER;
    *version = SysAllocString(u"1.0");
    return S_OK;
}

HRESULT ScriptRunner::OnScriptTerminate(const VARIANT*, const EXCEPINFO*) { return S_OK; }

HRESULT ScriptRunner::OnStateChange(SCRIPTSTATE) { return S_OK; }

HRESULT ScriptRunner::OnScriptError(IActiveScriptError* error)
{
    WL_ASSERT(error);
    std::uint32_t sourceContext = 0;
    std::uint32_t line = 0;
    std::int32_t position = 0;
    const HRESULT hr = error->GetSourcePosition(&sourceContext, &line, &position);
    WL_ASSERT(SUCCEEDED(hr));
    EXCEPINFO exception;
    // A script stopped for running too long gets the text for that loss, since a source position
    // would not explain it.
    if (SUCCEEDED(error->GetExceptionInfo(&exception)) && exception.scode == SCRIPT_E_RUNLIMIT) {
        showError(pageLossDetail(PageLoss::scriptTimeLimit));
        return S_OK;
    }
    showError("SCRIPT ERROR At line:" + std::to_string(line) + ", pos:" + std::to_string(position));
    return S_OK;
}

HRESULT ScriptRunner::OnEnterScript() { return S_OK; }

HRESULT ScriptRunner::OnLeaveScript() { return S_OK; }

HRESULT ScriptRunner::QueryContinue()
{
    // Tested first, so a stop wins when a look-up is waiting as well.
    if (stopRequested_)
        return S_FALSE;
    return lookUpWaiting_ ? SCRIPT_S_LOOKUPWAITING : S_OK;
}
