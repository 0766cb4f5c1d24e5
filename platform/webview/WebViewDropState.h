#pragma once
// What decides where drops onto a web view go: whether the view leaves them to WebKit (RegisterAsDropTarget) and the
// host handler that its pages were given. The view and its documents set these, drag and drop reads them; neither
// needs the other.
#include "platform/webview/DocHostUIHandler.h"

class WebViewDropState {
public:
    void setTakesDrops(bool takesDrops) { takesDrops_ = takesDrops; }
    bool takesDrops() const { return takesDrops_; }

    // The handler serves every page the view loads next until replaced; a reference is held while it is set, null
    // withdraws it.
    void setUIHandler(IDocHostUIHandler* handler) { uiHandler_ = handler; }
    IDocHostUIHandler* uiHandler() const { return uiHandler_.get(); }

private:
    bool takesDrops_ = false;
    ComPtr<IDocHostUIHandler> uiHandler_;
};
