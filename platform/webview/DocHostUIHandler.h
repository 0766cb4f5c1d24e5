#pragma once
// The questions a loaded page asks its host. Declining one (E_NOTIMPL) keeps the web view's own behaviour.
#include "platform/com/Com.h"

#include <cstdint>

struct IDropTarget;

struct IDocHostUIHandler : IUnknown {
    static constexpr IID iid = IID_IDocHostUIHandler;
    virtual HRESULT ShowContextMenu(std::uint32_t id, void* point, IUnknown* commandTarget, IDispatch* reserved) = 0;
    virtual HRESULT GetHostInfo(void* info) = 0;
    virtual HRESULT ShowUI(std::uint32_t id, IUnknown* activeObject, IUnknown* commandTarget, void* frame,
        void* document) = 0;
    virtual HRESULT HideUI() = 0;
    virtual HRESULT UpdateUI() = 0;
    virtual HRESULT EnableModeless(bool enable) = 0;
    virtual HRESULT OnDocWindowActivate(bool activate) = 0;
    virtual HRESULT OnFrameWindowActivate(bool activate) = 0;
    virtual HRESULT ResizeBorder(const void* border, void* window, bool frameWindow) = 0;
    virtual HRESULT TranslateAccelerator(const void* message, const GUID* group, std::uint32_t commandId) = 0;
    virtual HRESULT GetOptionKeyPath(char16_t** key, std::uint32_t reserved) = 0;
    // The page hands in its own drop target and takes the one handed back instead.
    virtual HRESULT GetDropTarget(IDropTarget* pageDropTarget, IDropTarget** replacement) = 0;
    virtual HRESULT GetExternal(IDispatch** external) = 0;
    virtual HRESULT TranslateUrl(std::uint32_t translate, const char16_t* url, char16_t** translated) = 0;
    virtual HRESULT FilterDataObject(IUnknown* dataObject, IUnknown** filtered) = 0;

protected:
    ~IDocHostUIHandler() = default;
};

// A document that accepts a host handler.
struct ICustomDoc : IUnknown {
    static constexpr IID iid = IID_ICustomDoc;
    virtual HRESULT SetUIHandler(IDocHostUIHandler* handler) = 0;

protected:
    ~ICustomDoc() = default;
};
