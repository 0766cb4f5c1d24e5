#pragma once
// Drag-and-drop in the shape the program's drop target implements: a data object asked for text in a
// memory block, the drop target's four calls with their effects and key states, and the registration of
// a window as a drop target (done by the GTK side, platform/dragdrop/DragDrop.cpp).
#include "platform/com/Com.h"

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _GtkWidget GtkWidget;

using DWORD = std::uint32_t;
using CLIPFORMAT = std::uint16_t;
// A window handle: the GTK widget of a top-level window.
using HWND = GtkWidget*;

struct POINTL {
    std::int32_t x;
    std::int32_t y;
};

constexpr CLIPFORMAT CF_TEXT = 1;
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;

// Key states handed to the drop target's calls.
constexpr DWORD MK_LBUTTON = 0x01;
constexpr DWORD MK_RBUTTON = 0x02;
constexpr DWORD MK_SHIFT = 0x04;
constexpr DWORD MK_CONTROL = 0x08;
constexpr DWORD MK_MBUTTON = 0x10;
constexpr DWORD MK_ALT = 0x20;

constexpr HRESULT DV_E_TYMED = static_cast<HRESULT>(0x80040069u);
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);
constexpr HRESULT DV_E_LINDEX = static_cast<HRESULT>(0x80040068u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = static_cast<HRESULT>(0x80040102u);

// A movable memory block as the data object hands it out: bytes plus a lock count.
struct GlobalMemoryBlock {
    std::vector<char> bytes;
    int lockCount = 0;
};
using HGLOBAL = GlobalMemoryBlock*;

inline HGLOBAL GlobalAlloc(std::size_t size) { return new GlobalMemoryBlock{std::vector<char>(size), 0}; }
inline HGLOBAL GlobalFree(HGLOBAL block)
{
    delete block;
    return nullptr;
}
// Null for no block, as for a block of no bytes.
inline void* GlobalLock(HGLOBAL block)
{
    if (!block || block->bytes.empty())
        return nullptr;
    ++block->lockCount;
    return block->bytes.data();
}
inline std::size_t GlobalSize(HGLOBAL block) { return block ? block->bytes.size() : 0; }
// True while the block stays locked.
inline bool GlobalUnlock(HGLOBAL block)
{
    if (!block || block->lockCount == 0)
        return false;
    return --block->lockCount > 0;
}

struct FORMATETC {
    CLIPFORMAT cfFormat;
    void* ptd;
    DWORD dwAspect;
    std::int32_t lindex;
    DWORD tymed;
};

struct STGMEDIUM {
    DWORD tymed = TYMED_NULL;
    HGLOBAL hGlobal = nullptr;
    IUnknown* pUnkForRelease = nullptr;
};

// Frees what GetData handed out in medium.
inline void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease)
        medium->pUnkForRelease->Release();
    else if (medium->tymed == TYMED_HGLOBAL)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{};
}

// The data of a drag.
struct IDataObject : IUnknown {
    static constexpr IID iid = IID_IDataObject;
    // On success medium holds the data; the caller frees it with ReleaseStgMedium.
    virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;

protected:
    ~IDataObject() = default;
};

// What a window or page calls while a drag passes over it. effect comes in as the effects the drag's
// source allows and goes out as the effect the target would carry out.
struct IDropTarget : IUnknown {
    static constexpr IID iid = IID_IDropTarget;
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// The browser control's operations that the drop target uses.
class DropBrowser {
public:
    // Set to false, the control takes no drops itself.
    virtual void setRegisterAsDropTarget(bool registered) = 0;
    // The current top-level document, or null.
    virtual ComPtr<IDispatch> Document() const = 0;

protected:
    ~DropBrowser() = default;
};

// Makes window and every control in it a drop target that calls target; the registration holds a
// reference to target and lasts as long as the window. DRAGDROP_E_ALREADYREGISTERED when window has one.
HRESULT RegisterDragDrop(HWND window, IDropTarget* target);
