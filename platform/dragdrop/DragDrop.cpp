#include "platform/dragdrop/DragDrop.h"

#include "platform/gobject/GObjectRef.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>


HRESULT TextDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium)
{
    if (!format || !medium)
        return E_INVALIDARG;
    if (format->cfFormat != CF_TEXT || !text_)
        return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (format->lindex != -1)
        return DV_E_LINDEX;
    if (!(format->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    HGLOBAL block = GlobalAlloc(text_->size() + 1);
    text_->copy(block->bytes.data(), text_->size());
    *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
    return S_OK;
}

namespace {
constexpr const char* registrationKey = "wordlark-drop-target";
constexpr const char* routedKey = "wordlark-drops-routed";
constexpr const char* requestsKey = "wordlark-text-requests";

// Where a drag over a widget goes: to the widget's own handling (WebKit's), or to a drop target.
struct Destination {
    bool widgetOwn = false;
    ComPtr<IDropTarget> target; // null: the drag is refused
};

IDropTarget* registeredTargetOf(GtkWidget* widget)
{
    return static_cast<IDropTarget*>(g_object_get_data(G_OBJECT(gtk_widget_get_toplevel(widget)), registrationKey));
}

// Where drops onto a web view go, as the view's drag handlers hold it; null for any other widget.
using ViewDrops = std::weak_ptr<const WebViewDropState>;

Destination destinationOf(GtkWidget* widget, const ViewDrops* viewDrops)
{
    const auto drops = viewDrops ? viewDrops->lock() : nullptr;
    if (drops) {
        if (IDocHostUIHandler* handler = drops->uiHandler()) {
            IDropTarget* replacement = nullptr;
            if (SUCCEEDED(handler->GetDropTarget(nullptr, &replacement)) && replacement)
                return {false, ComPtr<IDropTarget>(replacement, false)};
        }
        // Only a view told to take drops hands them to WebKit: until a page is attached, and on WebKit's own error
        // pages, a drop would otherwise open the dropped file or address in the view. A view that has shown no page
        // yet would hold the drag until the mouse is released, waiting for a page to answer; it passes the drag on
        // like any other control.
        if (drops->takesDrops() && webkit_web_view_get_uri(WEBKIT_WEB_VIEW(widget)))
            return {true, {}};
    }
    return {false, ComPtr<IDropTarget>(registeredTargetOf(widget))};
}

bool sameObject(IUnknown* a, IUnknown* b) { return a == b || (a && b && identityOf(a) == identityOf(b)); }

DWORD effectsOf(GdkDragAction actions)
{
    return (actions & GDK_ACTION_COPY ? DROPEFFECT_COPY : 0) | (actions & GDK_ACTION_MOVE ? DROPEFFECT_MOVE : 0)
        | (actions & GDK_ACTION_LINK ? DROPEFFECT_LINK : 0);
}

GdkDragAction actionOf(DWORD effect, GdkDragAction offered)
{
    for (const auto& [dropEffect, action] : {std::pair{DROPEFFECT_COPY, GDK_ACTION_COPY},
             std::pair{DROPEFFECT_MOVE, GDK_ACTION_MOVE}, std::pair{DROPEFFECT_LINK, GDK_ACTION_LINK}})
        if ((effect & dropEffect) && (offered & action))
            return action;
    return GdkDragAction(0);
}

DWORD keyStateOf(GdkModifierType mask)
{
    DWORD keys = 0;
    for (const auto& [modifier, key] : {std::pair{GDK_BUTTON1_MASK, MK_LBUTTON}, std::pair{GDK_BUTTON3_MASK, MK_RBUTTON},
             std::pair{GDK_SHIFT_MASK, MK_SHIFT}, std::pair{GDK_CONTROL_MASK, MK_CONTROL},
             std::pair{GDK_BUTTON2_MASK, MK_MBUTTON}, std::pair{GDK_MOD1_MASK, MK_ALT}})
        if (mask & modifier)
            keys |= key;
    return keys;
}

GdkAtom textTargetOf(GtkWidget* widget, GdkDragContext* context)
{
    g_autoptr(GtkTargetList) texts = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(texts, 0);
    return gtk_drag_dest_find_target(widget, context, texts);
}

// The drag in progress over this program's windows. A display carries one drag at a time, and a drag
// moves from widget to widget, so its state is kept once rather than per widget.
//
// GTK hands over the dragged data only asynchronously, so the drop target is entered when the text asked
// for at the drag's first motion arrives. GTK also sends drag-leave just before drag-drop; a leave is
// therefore carried out only when no drop follows it in the same event.
class DragSession {
public:
    void motion(GtkWidget* widget, GdkDragContext* context, IDropTarget* target, int x, int y, guint time)
    {
        follow(widget, context, target, x, y);
        if (!target_) {
            gdk_drag_status(context, GdkDragAction(0), time);
            return;
        }
        if (!entered_) {
            requestText(widget, time); // the answer may come at once (a source in this program)
            if (entered_)
                return;
            if (textKnown_)
                enter(time);
            else
                gdk_drag_status(context, actionOf(DROPEFFECT_COPY, gdk_drag_context_get_actions(context)), time);
            return;
        }
        DWORD effect = offeredEffects();
        target_->DragOver(keyState_, point_, &effect);
        report(effect, time);
    }

    void drop(GtkWidget* widget, GdkDragContext* context, IDropTarget* target, int x, int y, guint time)
    {
        follow(widget, context, target, x, y);
        if (!target_) {
            gtk_drag_finish(context, FALSE, FALSE, time);
            end();
            return;
        }
        dropPending_ = true;
        dropTime_ = time;
        if (!entered_)
            requestText(widget, time);
        if (!dropPending_ || !textKnown_)
            return; // dropped as the text arrived, or dropped when it arrives
        if (!entered_)
            enter(time);
        dropNow();
    }

    void textArrived(GdkDragContext* context, GtkSelectionData* selection, guint time)
    {
        if (context != context_.get() || textKnown_)
            return;
        g_autofree guchar* text = gtk_selection_data_get_text(selection);
        if (text)
            text_ = std::string(reinterpret_cast<const char*>(text));
        textKnown_ = true;
        if (target_ && !entered_)
            enter(time);
        if (dropPending_)
            dropNow();
    }

    void leave(GtkWidget* widget, GdkDragContext* context)
    {
        if (context != context_.get() || widget != widget_ || leaveSource_)
            return;
        leaveSource_ = g_idle_add(
            [](gpointer self) -> gboolean {
                auto* session = static_cast<DragSession*>(self);
                session->leaveSource_ = 0;
                session->leaveTarget();
                session->end();
                return G_SOURCE_REMOVE;
            },
            this);
    }

private:
    // Takes in the drag's new position; a new drag, or a widget with another drop target, leaves the old one.
    void follow(GtkWidget* widget, GdkDragContext* context, IDropTarget* target, int x, int y)
    {
        if (leaveSource_) {
            g_source_remove(leaveSource_);
            leaveSource_ = 0;
        }
        if (context != context_.get()) {
            leaveTarget();
            end();
            context_ = GObjectRef<GdkDragContext>::share(context);
        }
        if (!sameObject(target, target_.get())) {
            leaveTarget();
            target_ = target;
        }
        widget_ = widget;
        GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
        int windowX = x, windowY = y, rootX = x, rootY = y;
        gtk_widget_translate_coordinates(widget, toplevel, x, y, &windowX, &windowY);
        if (GdkWindow* window = gtk_widget_get_window(toplevel)) {
            gdk_window_get_root_coords(window, windowX, windowY, &rootX, &rootY);
            GdkModifierType mask = GdkModifierType(0);
            if (GdkDevice* device = gdk_drag_context_get_device(context))
                gdk_window_get_device_position(window, device, nullptr, nullptr, &mask);
            keyState_ = keyStateOf(mask);
        }
        point_ = POINTL{rootX, rootY};
    }

    void requestText(GtkWidget* widget, guint time)
    {
        if (textRequested_ || textKnown_)
            return;
        const GdkAtom target = textTargetOf(widget, context_.get());
        if (target == GDK_NONE) {
            textKnown_ = true; // a drag without text
            return;
        }
        textRequested_ = true;
        // Counted on the drag, so that the widget's own handler never sees the answer.
        GObject* drag = G_OBJECT(context_.get());
        g_object_set_data(drag, requestsKey, GINT_TO_POINTER(GPOINTER_TO_INT(g_object_get_data(drag, requestsKey)) + 1));
        gtk_drag_get_data(widget, context_.get(), target, time);
    }

    void enter(guint time)
    {
        const ComPtr<IDataObject> data(new TextDataObject(text_));
        DWORD effect = offeredEffects();
        entered_ = true;
        target_->DragEnter(data.get(), keyState_, point_, &effect);
        if (!dropPending_)
            report(effect, time);
    }

    void dropNow()
    {
        const ComPtr<IDataObject> data(new TextDataObject(text_));
        DWORD effect = offeredEffects();
        const ComPtr<IDropTarget> target = target_;
        const GObjectRef<GdkDragContext> context = context_;
        const guint time = dropTime_;
        end(); // the drop ends the drag, whatever the look-up does next
        target->Drop(data.get(), keyState_, point_, &effect);
        // Never delete at the source: the dragged text stays where it came from.
        gtk_drag_finish(context.get(), actionOf(effect, gdk_drag_context_get_actions(context.get())) != 0, FALSE, time);
    }

    void leaveTarget()
    {
        if (entered_ && target_)
            target_->DragLeave();
        entered_ = false;
    }

    void end()
    {
        context_ = {};
        widget_ = nullptr;
        target_.reset();
        entered_ = textRequested_ = textKnown_ = dropPending_ = false;
        text_.reset();
    }

    DWORD offeredEffects() const { return effectsOf(gdk_drag_context_get_actions(context_.get())); }

    void report(DWORD effect, guint time)
    {
        gdk_drag_status(context_.get(), actionOf(effect, gdk_drag_context_get_actions(context_.get())), time);
    }

    GObjectRef<GdkDragContext> context_;
    GtkWidget* widget_ = nullptr; // the widget last moved over; only compared
    ComPtr<IDropTarget> target_;
    bool entered_ = false;
    bool textRequested_ = false;
    bool textKnown_ = false;
    std::optional<std::string> text_;
    bool dropPending_ = false;
    guint dropTime_ = 0;
    guint leaveSource_ = 0;
    DWORD keyState_ = 0;
    POINTL point_{0, 0};
};

// Never destroyed: at exit it may still hold a drop target that is already gone.
DragSession& session()
{
    static DragSession* const theSession = new DragSession;
    return *theSession;
}

gboolean onDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer drops)
{
    const Destination destination = destinationOf(widget, static_cast<const ViewDrops*>(drops));
    if (destination.widgetOwn)
        return FALSE;
    session().motion(widget, context, destination.target.get(), x, y, time);
    return TRUE;
}

gboolean onDragDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer drops)
{
    const Destination destination = destinationOf(widget, static_cast<const ViewDrops*>(drops));
    if (destination.widgetOwn)
        return FALSE;
    session().drop(widget, context, destination.target.get(), x, y, time);
    return TRUE;
}

void onDragDataReceived(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
    guint time, gpointer)
{
    GObject* drag = G_OBJECT(context);
    const int requests = GPOINTER_TO_INT(g_object_get_data(drag, requestsKey));
    if (requests == 0)
        return; // asked for by the widget itself
    g_object_set_data(drag, requestsKey, GINT_TO_POINTER(requests - 1));
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    session().textArrived(context, selection, time);
}

void onDragLeave(GtkWidget* widget, GdkDragContext* context, guint, gpointer drops)
{
    if (destinationOf(widget, static_cast<const ViewDrops*>(drops)).widgetOwn)
        return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    session().leave(widget, context);
}

// Connected before the widget's own class handlers, which then never see a drag that is ours. A web view's handlers
// each hold its drop state.
void routeDrops(GtkWidget* widget, const ViewDrops* drops = nullptr)
{
    if (g_object_get_data(G_OBJECT(widget), routedKey))
        return;
    g_object_set_data(G_OBJECT(widget), routedKey, GINT_TO_POINTER(1));
    const auto connect = [widget, drops](const char* signal, GCallback handler) {
        g_signal_connect_data(widget, signal, handler, drops ? new ViewDrops(*drops) : nullptr,
            drops ? GClosureNotify(+[](gpointer data, GClosure*) { delete static_cast<ViewDrops*>(data); }) : nullptr,
            GConnectFlags(0));
    };
    connect("drag-motion", G_CALLBACK(onDragMotion));
    connect("drag-drop", G_CALLBACK(onDragDrop));
    connect("drag-data-received", G_CALLBACK(onDragDataReceived));
    connect("drag-leave", G_CALLBACK(onDragLeave));
}

// Controls that take drops themselves (the word box's text field inserts dropped text) get their drags
// routed too; a web view is governed by its RegisterAsDropTarget instead. Every other control passes its
// drags on to the window.
void routeDescendants(GtkWidget* widget)
{
    if (WEBKIT_IS_WEB_VIEW(widget))
        routeDrops(widget);
    else if (GtkTargetList* targets = gtk_drag_dest_get_target_list(widget)) {
        // GTK hands the text asked for only to a widget whose own targets include it.
        if (!gtk_target_list_find(targets, gdk_atom_intern_static_string("UTF8_STRING"), nullptr))
            gtk_target_list_add_text_targets(targets, 0);
        routeDrops(widget);
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { routeDescendants(child); }, nullptr);
}
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (!window || !GTK_IS_WINDOW(window))
        return DRAGDROP_E_INVALIDHWND;
    if (!target)
        return E_INVALIDARG;
    if (g_object_get_data(G_OBJECT(window), registrationKey))
        return DRAGDROP_E_ALREADYREGISTERED;
    // The registration is never withdrawn, and its reference is never given back: the target may be
    // a member of the window and gone before the window's own destruction ends.
    target->AddRef();
    g_object_set_data(G_OBJECT(window), registrationKey, target);
    // A GtkWindow comes with a drop site of its own, and drags over it never reach handlers connected to
    // it later; so the drops are taken one level down, by the window's content.
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    if (content && !gtk_drag_dest_get_target_list(content) && !WEBKIT_IS_WEB_VIEW(content)) {
        gtk_drag_dest_set(content, GtkDestDefaults(0), nullptr, 0,
            GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
        gtk_drag_dest_add_text_targets(content);
        gtk_drag_dest_add_uri_targets(content);
    }
    if (content)
        routeDescendants(content);
    return S_OK;
}

void routeWebViewDrops(WebKitWebView* view, std::weak_ptr<const WebViewDropState> drops)
{
    const ViewDrops held(std::move(drops));
    routeDrops(GTK_WIDGET(view), &held);
}
