#pragma once
#include "platform/com/ComObject.h"
#include "platform/script/ActiveScript.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

// Runs a site's script against a loaded page in a fresh "JavaScript" engine, with the page's document visible
// to the script as `document` and its members as global names; script errors are shown in a box, one per site
// at a time (later errors of that site go to standard error), and no run starts while a box is open: a page
// that reloads itself could otherwise pile them up without end.
// To the engine it is the script site. One instance serves every run of the main window. While a run waits for
// the page, the window can tell it that a look-up waits, or stop it.
// The count is kept for the engine's sake; it never ends the runner's life.
class ScriptRunner : public ComObject<ComLifetime::owner, IActiveScriptSite, IActiveScriptSiteInterruptPoll> {
public:
    ScriptRunner() = default;
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Returns once the script's top-level code has run and the engine is closed, or at once while a box of an
    // earlier run is open. The text ends at its first zero code unit, if any. site: whose script it is.
    void run(const std::u16string& script, IDispatch* document, const std::string& site = std::string());
    bool running() const { return running_; }
    // A look-up waits for the run: the page is given the run limit to let the script start, and its dialogs close.
    void lookUpWaiting() { lookUpWaiting_ = running_; }
    // Ends the run now, with no box.
    void stop() { stopRequested_ = running_; }
    // Whether a box of a run is open.
    bool showingError() const { return !boxes_.empty(); }
    // Closes the boxes, as the window goes.
    void closeBoxes();

    HRESULT GetLCID(LCID* lcid) override;
    HRESULT GetItemInfo(LPCOLESTR name, std::uint32_t mask, IUnknown** item, ITypeInfo** typeInfo) override;
    HRESULT GetDocVersionString(BSTR* version) override;
    HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) override;
    HRESULT OnStateChange(SCRIPTSTATE state) override;
    HRESULT OnScriptError(IActiveScriptError* error) override;
    HRESULT OnEnterScript() override;
    HRESULT OnLeaveScript() override;
    HRESULT QueryContinue() override;

private:
    struct Box {
        std::string site;
        GtkWidget* window;
    };
    void showError(const std::string& text);

    ComPtr<IDispatch> document_; // the latest run's document, held until the next run replaces it
    bool running_ = false;
    bool lookUpWaiting_ = false;
    bool stopRequested_ = false;
    std::string site_; // the run's
    std::vector<Box> boxes_;
};
