#pragma once
// Reference-counted component interfaces in the shape that the browser, drag-and-drop and script
// components hand to the program: result codes, interface ids, QueryInterface/AddRef/Release.
#include <boost/intrusive_ptr.hpp>
#include <cstdint>

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = static_cast<HRESULT>(0x80040101u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = static_cast<HRESULT>(0x8002802Bu);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    std::uint32_t value;
    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

constexpr IID IID_IUnknown{1};
constexpr IID IID_IDispatch{2};
constexpr IID IID_ICustomDoc{3};
constexpr IID IID_IDropTarget{4};
constexpr IID IID_IDocHostUIHandler{5};
constexpr IID IID_IDataObject{6};
constexpr IID IID_IActiveScriptSite{7};
constexpr IID IID_IActiveScript{8};
constexpr IID IID_IActiveScriptParse32{9};
constexpr IID IID_IActiveScriptError{10};
constexpr IID IID_IWebBrowser2{11};
constexpr IID IID_IActiveScriptSiteInterruptPoll{12};

struct IUnknown {
    static constexpr IID iid = IID_IUnknown;
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::int32_t AddRef() = 0;
    virtual std::int32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

// An object with properties and methods that a script can use (a page's document, for one).
struct IDispatch : IUnknown {
    static constexpr IID iid = IID_IDispatch;
};

inline void intrusive_ptr_add_ref(IUnknown* object) { object->AddRef(); }
inline void intrusive_ptr_release(IUnknown* object) { object->Release(); }

// Counted smart reference. ComPtr<T>(raw, false) adopts a reference handed out through an out-parameter.
template <class T>
using ComPtr = boost::intrusive_ptr<T>;

// The identity of a component: the IUnknown it answers for IID_IUnknown, or null when it answers nothing.
inline ComPtr<IUnknown> identityOf(IUnknown* object)
{
    if (!object)
        return {};
    void* unknown = nullptr;
    if (FAILED(object->QueryInterface(IID_IUnknown, &unknown)) || !unknown)
        return {};
    return ComPtr<IUnknown>(static_cast<IUnknown*>(unknown), false);
}
