#pragma once
// The main window's drop target, which also serves each loaded page as its host handler and hands
// itself out as the page's drop target: text dragged onto the window or the page is to be looked up.
#include "platform/com/ComObject.h"
#include "platform/webview/DocHostUIHandler.h"
#include "platform/dragdrop/DropTarget.h"

#include <cstdint>
#include <sigc++/signal.h>
#include <string>

class Preferences;

// The main window owns this object; the count never ends its life.
class DropAcceptor final : public ComObject<ComLifetime::owner, IDropTarget, IDocHostUIHandler> {
public:
    // window: the main window; browser: its web view, which outlives this object. preferences: whether an entering
    // drag is looked up, read at each; borrowed.
    DropAcceptor(HWND window, DropBrowser& browser, const Preferences& preferences);
    ~DropAcceptor();
    DropAcceptor(const DropAcceptor&) = delete;
    DropAcceptor& operator=(const DropAcceptor&) = delete;

    // Registers the main window as a drop target; a window registered before counts as success.
    void registerDropTarget();
    // Makes the current page use this object as its host handler and drop target.
    void attach();


    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT DragLeave() override;
    HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    HRESULT ShowContextMenu(std::uint32_t id, void* point, IUnknown* commandTarget, IDispatch* reserved) override;
    HRESULT GetHostInfo(void* info) override;
    HRESULT ShowUI(std::uint32_t id, IUnknown* activeObject, IUnknown* commandTarget, void* frame,
        void* document) override;
    HRESULT HideUI() override;
    HRESULT UpdateUI() override;
    HRESULT EnableModeless(bool enable) override;
    HRESULT OnDocWindowActivate(bool activate) override;
    HRESULT OnFrameWindowActivate(bool activate) override;
    HRESULT ResizeBorder(const void* border, void* window, bool frameWindow) override;
    HRESULT TranslateAccelerator(const void* message, const GUID* group, std::uint32_t commandId) override;
    HRESULT GetOptionKeyPath(char16_t** key, std::uint32_t reserved) override;
    HRESULT GetDropTarget(IDropTarget* pageDropTarget, IDropTarget** replacement) override;
    HRESULT GetExternal(IDispatch** external) override;
    HRESULT TranslateUrl(std::uint32_t translate, const char16_t* url, char16_t** translated) override;
    HRESULT FilterDataObject(IUnknown* dataObject, IUnknown** filtered) override;

    // The text of the last drag that entered with text.
    const std::string& text() const { return text_; }
    // A dropped text, or one that entered when the settings say so: to be taken as the word and searched.
    sigc::signal<void(const std::string&)>& signalLookUp() { return lookUp_; }

private:
    bool readText(IDataObject* data);
    void setAsPageHandler();

    std::string text_; // UTF-8, the system's narrow encoding here
    HWND window_;
    DropBrowser& browser_;
    ComPtr<ICustomDoc> handledPage_; // the page this object was set on, through which it withdraws
    const Preferences& preferences_;
    sigc::signal<void(const std::string&)> lookUp_;
};
