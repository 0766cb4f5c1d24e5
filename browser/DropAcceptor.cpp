#include "browser/DropAcceptor.h"

#include "platform/core/Assert.h"
#include "settings/Preferences.h"

#include <cstring>

namespace {
// Copy is the only effect ever reported: a move would let the drag's source delete the text it
// handed over (a word dragged out of an editor would vanish there).
void keepCopyOnly(DWORD* effect)
{
    if (effect)
        *effect &= DROPEFFECT_COPY;
}
}

// GTK's drag and drop needs no per-thread initialisation, so construction only sets the fields.
DropAcceptor::DropAcceptor(HWND window, DropBrowser& browser, const Preferences& preferences)
    : window_(window), browser_(browser), preferences_(preferences)
{
}

void DropAcceptor::registerDropTarget()
{
    const HRESULT hr = RegisterDragDrop(window_, this);
    WL_ASSERT(S_OK == hr || DRAGDROP_E_ALREADYREGISTERED == hr);
}

// The page gives its handler reference back only when the web view goes, which may be after this object: the
// handler is withdrawn while this object still exists, through the page it was set on, as the view may show no page
// of a site by then.
DropAcceptor::~DropAcceptor()
{
    if (handledPage_)
        handledPage_->SetUIHandler(nullptr);
}

void DropAcceptor::attach()
{
    browser_.setRegisterAsDropTarget(true);
    browser_.setRegisterAsDropTarget(false);
    setAsPageHandler();
}

void DropAcceptor::setAsPageHandler()
{
    const ComPtr<IDispatch> document = browser_.Document();
    if (!document)
        return;
    void* customDoc = nullptr;
    if (FAILED(document->QueryInterface(IID_ICustomDoc, &customDoc)) || !customDoc)
        return;
    const ComPtr<ICustomDoc> page(static_cast<ICustomDoc*>(customDoc), false);
    const HRESULT hr = page->SetUIHandler(this);
    WL_ASSERT(SUCCEEDED(hr));
    handledPage_ = page;
}

HRESULT DropAcceptor::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    keepCopyOnly(effect);
    if (readText(data) && preferences_.searchOnDragEnter())
        lookUp_.emit(text_);
    return S_OK;
}

HRESULT DropAcceptor::DragOver(DWORD, POINTL, DWORD* effect)
{
    keepCopyOnly(effect);
    return S_OK;
}

HRESULT DropAcceptor::DragLeave() { return S_OK; }

// The text was read as the drag entered; a drag without text looks up the text kept from before.
HRESULT DropAcceptor::Drop(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    keepCopyOnly(effect);
    lookUp_.emit(text_);
    return S_OK;
}

bool DropAcceptor::readText(IDataObject* data)
{
    if (!data)
        return false;
    FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium;
    if (FAILED(data->GetData(&format, &medium)))
        return false;
    // Only the block's own bytes are read: a text without a terminating zero ends at the block's end.
    const char* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
    if (bytes) {
        const std::size_t size = GlobalSize(medium.hGlobal);
        const void* zero = std::memchr(bytes, 0, size);
        text_.assign(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
        GlobalUnlock(medium.hGlobal);
    } else
        text_.clear(); // a block of no bytes
    ReleaseStgMedium(&medium);
    return true;
}

HRESULT DropAcceptor::ShowContextMenu(std::uint32_t, void*, IUnknown*, IDispatch*) { return E_NOTIMPL; }
HRESULT DropAcceptor::GetHostInfo(void*) { return E_NOTIMPL; }
HRESULT DropAcceptor::ShowUI(std::uint32_t, IUnknown*, IUnknown*, void*, void*) { return E_NOTIMPL; }
HRESULT DropAcceptor::HideUI() { return E_NOTIMPL; }
HRESULT DropAcceptor::UpdateUI() { return E_NOTIMPL; }
HRESULT DropAcceptor::EnableModeless(bool) { return E_NOTIMPL; }
HRESULT DropAcceptor::OnDocWindowActivate(bool) { return E_NOTIMPL; }
HRESULT DropAcceptor::OnFrameWindowActivate(bool) { return E_NOTIMPL; }
HRESULT DropAcceptor::ResizeBorder(const void*, void*, bool) { return E_NOTIMPL; }
HRESULT DropAcceptor::TranslateAccelerator(const void*, const GUID*, std::uint32_t) { return E_NOTIMPL; }
HRESULT DropAcceptor::GetOptionKeyPath(char16_t**, std::uint32_t) { return E_NOTIMPL; }

// The page's own drop target is never used: drops on the page are looked up like drops on the window.
HRESULT DropAcceptor::GetDropTarget(IDropTarget*, IDropTarget** replacement)
{
    if (!replacement)
        return E_POINTER;
    *replacement = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
}

HRESULT DropAcceptor::GetExternal(IDispatch**) { return E_NOTIMPL; }
HRESULT DropAcceptor::TranslateUrl(std::uint32_t, const char16_t*, char16_t**) { return E_NOTIMPL; }
HRESULT DropAcceptor::FilterDataObject(IUnknown*, IUnknown**) { return E_NOTIMPL; }
