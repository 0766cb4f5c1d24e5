#pragma once
// The GTK side of drag and drop: GTK's drag-destination signals turned into IDropTarget calls
// (RegisterDragDrop in platform/dragdrop/DropTarget.h), and the web view's own drop handling replaced.
#include "platform/com/ComObject.h"
#include "platform/dragdrop/DropTarget.h"
#include "platform/webview/WebViewDropState.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

// A drag's data as the drop target reads it: the dragged text as a CF_TEXT block with a terminating
// zero, or nothing for a drag without text (a file, a picture).
class TextDataObject final : public ComObject<ComLifetime::count, IDataObject> {
public:
    explicit TextDataObject(std::optional<std::string> text) : text_(std::move(text)) {}

    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;

private:
    ~TextDataObject() = default;

    std::optional<std::string> text_;
};

// Puts the view's drag signals under its drop rule, once, from its creation, so that no drop ever reaches WebKit
// unasked: drops go to the drop target that the page's host handler in drops hands out; without one, a view that
// leaves drops to WebKit (RegisterAsDropTarget true) lets the page take them, and any other view, as any view once
// drops is gone, passes them to its window's drop target.
void routeWebViewDrops(WebKitWebView* view, std::weak_ptr<const WebViewDropState> drops);
