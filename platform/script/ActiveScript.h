#pragma once
// Script engine interfaces in the shape that the script runner drives: an engine, its parser, the site that the
// host implements and the error object it hands the site. Engine classes are found by ProgID in a small
// in-process class registry, so the program registers its engine at start-up and tests can register a double.
#include "platform/com/Com.h"

#include <cstdint>
#include <functional>
#include <string>

using LPCOLESTR = const char16_t*;
using BSTR = char16_t*;
using LCID = std::uint32_t;

// A newly allocated copy of text (null for null); the receiver frees it with SysFreeString.
BSTR SysAllocString(LPCOLESTR text);
void SysFreeString(BSTR text);

// Left opaque: nothing here reads or writes them.
struct ITypeInfo;
struct VARIANT;

// What an error is, beyond its position: scode is the failure code of the error.
struct EXCEPINFO {
    HRESULT scode = S_OK;
};

// The engine has reported the error to its site already.
constexpr HRESULT SCRIPT_E_REPORTED = static_cast<HRESULT>(0x80020101u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
// The run was stopped at its time limit.
constexpr HRESULT SCRIPT_E_RUNLIMIT = static_cast<HRESULT>(0x80020102u);
// From QueryContinue: go on, but a look-up waits for the run to end.
constexpr HRESULT SCRIPT_S_LOOKUPWAITING = static_cast<HRESULT>(0x00000002);

enum SCRIPTSTATE : std::int32_t {
    SCRIPTSTATE_UNINITIALIZED = 0,
    SCRIPTSTATE_STARTED = 1,
    SCRIPTSTATE_CONNECTED = 2,
    SCRIPTSTATE_DISCONNECTED = 3,
    SCRIPTSTATE_CLOSED = 4,
    SCRIPTSTATE_INITIALIZED = 5,
};

constexpr std::uint32_t SCRIPTITEM_ISVISIBLE = 0x02;
constexpr std::uint32_t SCRIPTITEM_ISSOURCE = 0x04;
constexpr std::uint32_t SCRIPTITEM_GLOBALMEMBERS = 0x08;

constexpr std::uint32_t SCRIPTINFO_IUNKNOWN = 0x1;
constexpr std::uint32_t SCRIPTINFO_ITYPEINFO = 0x2;

constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
constexpr std::uint32_t CLSCTX_INPROC_HANDLER = 0x2;
constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
constexpr std::uint32_t CLSCTX_REMOTE_SERVER = 0x10;
constexpr std::uint32_t CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

struct IActiveScriptError : IUnknown {
    static constexpr IID iid = IID_IActiveScriptError;
    // Where the error lies: the source context cookie, the line (counted from the starting line the text was
    // handed over with) and the zero-based character position within that line.
    virtual HRESULT GetSourcePosition(std::uint32_t* sourceContext, std::uint32_t* line, std::int32_t* position) = 0;
    virtual HRESULT GetExceptionInfo(EXCEPINFO* info) = 0;

protected:
    ~IActiveScriptError() = default;
};

// Implemented by a host that may want a run to end early; the engine asks while it waits for a run.
// S_OK: go on. SCRIPT_S_LOOKUPWAITING: go on, but the user waits: a page that keeps the script from starting is
// given the run limit to let it start. S_FALSE: stop the run now, and report nothing.
struct IActiveScriptSiteInterruptPoll : IUnknown {
    static constexpr IID iid = IID_IActiveScriptSiteInterruptPoll;
    virtual HRESULT QueryContinue() = 0;

protected:
    ~IActiveScriptSiteInterruptPoll() = default;
};

// Implemented by the host: the engine asks it for named items and tells it about errors and state changes.
struct IActiveScriptSite : IUnknown {
    static constexpr IID iid = IID_IActiveScriptSite;
    virtual HRESULT GetLCID(LCID* lcid) = 0;
    virtual HRESULT GetItemInfo(LPCOLESTR name, std::uint32_t mask, IUnknown** item, ITypeInfo** typeInfo) = 0;
    virtual HRESULT GetDocVersionString(BSTR* version) = 0;
    virtual HRESULT OnScriptTerminate(const VARIANT* result, const EXCEPINFO* exception) = 0;
    virtual HRESULT OnStateChange(SCRIPTSTATE state) = 0;
    virtual HRESULT OnScriptError(IActiveScriptError* error) = 0;
    virtual HRESULT OnEnterScript() = 0;
    virtual HRESULT OnLeaveScript() = 0;

protected:
    ~IActiveScriptSite() = default;
};

struct IActiveScript : IUnknown {
    static constexpr IID iid = IID_IActiveScript;
    virtual HRESULT SetScriptSite(IActiveScriptSite* site) = 0;
    virtual HRESULT SetScriptState(SCRIPTSTATE state) = 0;
    virtual HRESULT GetScriptState(SCRIPTSTATE* state) = 0;
    virtual HRESULT Close() = 0;
    // The engine asks its site for the item (GetItemInfo) when it needs it.
    virtual HRESULT AddNamedItem(LPCOLESTR name, std::uint32_t flags) = 0;

protected:
    ~IActiveScript() = default;
};

struct IActiveScriptParse32 : IUnknown {
    static constexpr IID iid = IID_IActiveScriptParse32;
    virtual HRESULT InitNew() = 0;
    // Runs the text at once when the engine is started or connected. A script error is reported to the site
    // (OnScriptError) before the call returns a failure code.
    virtual HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
        std::uint32_t sourceContextCookie, std::uint32_t startingLineNumber, std::uint32_t flags, VARIANT* result,
        EXCEPINFO* exception)
        = 0;

protected:
    ~IActiveScriptParse32() = default;
};

// Makes a new instance of a registered class, or null when it cannot.
using ComponentFactory = std::function<ComPtr<IUnknown>()>;

// Registers factory under progId, replacing any class registered there before (its class id stays);
// an empty factory withdraws the registration.
void registerComponentClass(const std::u16string& progId, ComponentFactory factory);

// S_OK, or CO_E_CLASSSTRING for a ProgID that has no class.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// S_OK with one reference in *object; REGDB_E_CLASSNOTREG, CLASS_E_NOAGGREGATION, E_NOINTERFACE or E_POINTER.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object);
