/*
 * Checks drag and drop from another window onto a window laid out like the main one. A drag source
 * and simulated pointer moves produce real drags, which end in a recording drop target, in the
 * DropAcceptor or in WebKit itself. The fixture plays the browser for the acceptor: both calls it
 * offers go to the PageHost of its web view. Results are read from the recorded calls, the texts
 * looked up, the state of the page and what the source was told at the end. The last test checks
 * the data object alone, without a window.
 */
#include "platform/dragdrop/DragDrop.h"

#include "browser/DropAcceptor.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"
#include "settings/Preferences.h"
#include "support/AppFixture.h"
#include "support/DragSource.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>


namespace {
// Records the calls a drop target gets, as "enter:<text>" ("enter:-" for a drag without text), "leave" and
// "drop"; motions over it are counted apart.
class RecordingTarget final : public IDropTarget {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IDropTarget) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    // The tests keep the target on the stack, so the count is fixed and a release never deletes
    // it.
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 1; }

    HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override
    {
        // Asks for the whole content as text in a memory block; a source without text refuses
        // this, which is recorded as "enter:-" and not as a failure.
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium;
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            // The block ends with a zero, so it can be read as a C string. The text is copied
            // before the block is unlocked and released.
            calls.push_back("enter:" + std::string(static_cast<const char*>(GlobalLock(medium.hGlobal))));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        } else
            calls.push_back("enter:-");
        // Joined over all enters: a single one without the left button leaves it false for good.
        buttonHeldAtEnter = buttonHeldAtEnter && (keyState & MK_LBUTTON);
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragOver(DWORD, POINTL, DWORD* effect) override
    {
        ++overs;
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        calls.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override
    {
        calls.push_back("drop");
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }

    std::vector<std::string> calls;
    int overs = 0;
    bool buttonHeldAtEnter = true;
};

// The field fills the full width and the top 300 pixels, so a drop point is easy to work out. The
// listener sits on the document in the capture phase and so counts a drop before the field's own
// handlers can stop it.
const char* const pageWithField = R"(<!doctype html><html><body style="margin:0">
<input id="field" style="box-sizing:border-box;width:100%;height:300px;font-size:40px">
<script>window.drops = 0; document.addEventListener('drop', () => { ++window.drops; }, true);</script>
</body></html>)";

// A window laid out like the main one: the word box at the top, a web view, a status bar at the bottom.
class DropWindowTest : public testing::Test, public DropBrowser {
protected:
    DropWindowTest()
    {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window_), 600, 520);
        gtk_window_move(GTK_WINDOW(window_), 320, 80);
        GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        wordBox_ = gtk_combo_box_text_new_with_entry();
        wordEntry_ = gtk_bin_get_child(GTK_BIN(wordBox_));
        gtk_entry_set_text(GTK_ENTRY(wordEntry_), "Type Word  Here");
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        host_ = std::make_shared<PageHost>(view_);
        routeWebViewDrops(view_, host_->dropState());
        statusBar_ = gtk_statusbar_new();
        gtk_widget_set_size_request(statusBar_, -1, 40);
        gtk_box_pack_start(GTK_BOX(column), wordBox_, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(column), statusBar_, FALSE, FALSE, 0);
        gtk_container_add(GTK_CONTAINER(window_), column);
        server_.serve("/field", pageWithField);
    }
    ~DropWindowTest() override
    {
        // The host works on the view, so this reference to it goes before the window takes the
        // view down.
        host_.reset();
        gtk_widget_destroy(window_);
    }

    void setRegisterAsDropTarget(bool registered) override { host_->drops().setTakesDrops(registered); }
    ComPtr<IDispatch> Document() const override { return HtmlDocument::create(host_); }

    void showWithPage()
    {
        showAndSettle(window_);
        loadPage([this] { webkit_web_view_load_uri(view_, server_.url("/field").c_str()); });
    }

    void loadPage(const std::function<void()>& load)
    {
        bool loaded = false;
        const gulong handler = g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), &loaded);
        load();
        ASSERT_TRUE(runUntil([&] { return loaded; }));
        g_signal_handler_disconnect(view_, handler);
        // A finished load does not mean that the page is already painted and ready for the
        // pointer, so the loop runs a little longer.
        runFor(300);
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer loaded)
    {
        if (event == WEBKIT_LOAD_FINISHED)
            *static_cast<bool*>(loaded) = true;
    }

    // The field's value and the number of drop events the page saw, as "value|drops".
    std::string pageState()
    {
        return evaluateInPage(view_, "document.getElementById('field').value + '|' + window.drops");
    }

    // A point inside the page's field.
    ScreenPoint fieldPoint()
    {
        // Half the height above the centre is the view's top edge, and 150 further down is the
        // middle of the field. With the centre at 300 and a height of 400, the top is 100 and the
        // point 250.
        const ScreenPoint top = centreOf(GTK_WIDGET(view_));
        return {top.x, top.y - gtk_widget_get_allocated_height(GTK_WIDGET(view_)) / 2 + 150};
    }

    // Declared before store_, so the settings file is there when the preferences are made from its
    // path.
    SettingsFile settings_{"[Behavior]\nSearchOnDragEnter=1\n"};
    const Preferences store_{SettingsFile::path()};
    TestServer server_;
    GtkWidget* window_;
    GtkWidget* wordBox_;
    GtkWidget* wordEntry_;
    WebKitWebView* view_;
    std::shared_ptr<PageHost> host_;
    GtkWidget* statusBar_;
    std::vector<std::string> lookedUp_;
};
}

TEST_F(DropWindowTest, EntersLeavesReentersAndDropsOnTheWindow)
{
    RecordingTarget target;
    ASSERT_EQ(S_OK, RegisterDragDrop(window_, &target));
    showWithPage();
    DragSource source(DragSource::Kind::text, "apple");
    const ScreenPoint from = source.grabPoint();
    const ScreenPoint status = centreOf(statusBar_);
    const ScreenPoint statusLeft{status.x - 150, status.y};
    // Onto the bar, along it, back to the source, then onto the bar again, where the button is
    // released. This gives two enters with one leave between them, and the drop comes without a
    // leave before it.
    ASSERT_TRUE(dragAlong(from, {status, statusLeft, from, status, statusLeft}));
    // The source learns the outcome only after the release, so its answers are read once the drag
    // has ended.
    ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > 0; }));
    EXPECT_EQ((std::vector<std::string>{"enter:apple", "leave", "enter:apple", "drop"}), target.calls);
    EXPECT_GT(target.overs, 0);
    EXPECT_TRUE(target.buttonHeldAtEnter);
    EXPECT_EQ("copy", source.finalAction());
    // A source is asked to delete its data after a move; none may be asked for here, as the drop
    // is a copy.
    EXPECT_EQ(0, source.deleteRequests());
}

TEST_F(DropWindowTest, TheWordBoxPassesItsDropsOn)
{
    RecordingTarget target;
    ASSERT_EQ(S_OK, RegisterDragDrop(window_, &target));
    showWithPage();
    DragSource source(DragSource::Kind::text, "pear");
    ASSERT_TRUE(dragAlong(source.grabPoint(), {centreOf(wordEntry_)}));
    ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > 0; }));
    EXPECT_EQ((std::vector<std::string>{"enter:pear", "drop"}), target.calls);
    // An entry's own drop handling would have put "pear" into the text; that it is unchanged shows
    // that the window's target took the drop.
    EXPECT_STREQ("Type Word  Here", gtk_entry_get_text(GTK_ENTRY(wordEntry_)));
    EXPECT_EQ("copy", source.finalAction());
    EXPECT_EQ(0, source.deleteRequests());
}

TEST_F(DropWindowTest, ADraggedFileEntersWithoutText)
{
    RecordingTarget target;
    ASSERT_EQ(S_OK, RegisterDragDrop(window_, &target));
    showWithPage();
    DragSource source(DragSource::Kind::file, "file:///tmp/apple.txt");
    ASSERT_TRUE(dragAlong(source.grabPoint(), {centreOf(statusBar_)}));
    ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > 0; }));
    // A drag without text is still dropped on the target; it is up to the target what to do with
    // it.
    EXPECT_EQ((std::vector<std::string>{"enter:-", "drop"}), target.calls);
}

// From the start the page never sees a drop: before the page has a host handler the window's drop target takes
// it; only a view told to take drops leaves them to WebKit; with the handler attached, the acceptor takes them, even
// from a view told to take drops.
TEST_F(DropWindowTest, AttachedPageHandsItsDropsToTheAcceptor)
{
    DropAcceptor acceptor(window_, *this, store_);
    acceptor.signalLookUp().connect([this](const std::string& text) { lookedUp_.push_back(text); });
    // Only the window's target is registered here. attach() follows further down, so the first two
    // drops meet a page without the handler.
    acceptor.registerDropTarget();
    showWithPage();
    const auto dropOnField = [this](const std::string& text) {
        DragSource source(DragSource::Kind::text, text);
        ASSERT_TRUE(dragAlong(source.grabPoint(), {fieldPoint()}));
        ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > 0; }));
    };
    dropOnField("pear");
    EXPECT_EQ("|0", pageState());
    // With SearchOnDragEnter=1 the text is looked up when the drag enters and once more at the
    // drop.
    EXPECT_EQ((std::vector<std::string>{"pear", "pear"}), lookedUp_);

    lookedUp_.clear();
    setRegisterAsDropTarget(true);
    dropOnField("apple");
    // WebKit put the text into the field, and the page saw one drop event.
    EXPECT_EQ("apple|1", pageState());
    EXPECT_TRUE(lookedUp_.empty());

    // The reload sets the page's count back to 0, so the "|0" below speaks of the third drop
    // alone. attach() comes after it and so meets the reloaded page.
    loadPage([this] { webkit_web_view_reload(view_); });
    acceptor.attach();
    setRegisterAsDropTarget(true);
    // Made here and not by dropOnField, because the source is still asked for its final action
    // after the drop.
    DragSource source(DragSource::Kind::text, "plum");
    ASSERT_TRUE(dragAlong(source.grabPoint(), {fieldPoint()}));
    ASSERT_TRUE(runUntil([&] { return source.dragsEnded() > 0; }));
    EXPECT_EQ("|0", pageState());
    EXPECT_EQ((std::vector<std::string>{"plum", "plum"}), lookedUp_) << "at the enter and at the drop";
    EXPECT_EQ("copy", source.finalAction());
    EXPECT_EQ(0, source.deleteRequests());
}

TEST(TextDataObject, HandsOutTheTextAsAZeroEndedBlockAndNothingElse)
{
    const ComPtr<IDataObject> text(new TextDataObject(std::string("apple")));
    // No text at all, as for a dragged file; this is not the same as an empty text.
    const ComPtr<IDataObject> file(new TextDataObject(std::nullopt));
    const FORMATETC asText{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Each refused format differs from asText in a single field, so the error code tells which
    // field was checked. The object without text refuses even the right format.
    const struct {
        IDataObject* data;
        FORMATETC format;
        HRESULT result;
    } cases[] = {
        {text.get(), asText, S_OK},
        {file.get(), asText, DV_E_FORMATETC},
        {text.get(), FORMATETC{13 /* unicode text */, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}, DV_E_FORMATETC},
        {text.get(), FORMATETC{CF_TEXT, nullptr, 4 /* icon */, -1, TYMED_HGLOBAL}, DV_E_DVASPECT},
        {text.get(), FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, 0, TYMED_HGLOBAL}, DV_E_LINDEX},
        {text.get(), FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, 2 /* a file */}, DV_E_TYMED},
    };
    for (const auto& c : cases) {
        // Left without a value on purpose of the check below: a null handle after a refusal must
        // have been written by GetData.
        STGMEDIUM medium;
        EXPECT_EQ(c.result, c.data->GetData(&c.format, &medium)) << c.format.cfFormat << " " << c.format.dwAspect;
        if (c.result != S_OK) {
            EXPECT_EQ(nullptr, medium.hGlobal);
            continue;
        }
        EXPECT_EQ(TYMED_HGLOBAL, medium.tymed);
        // Five letters and the ending zero.
        ASSERT_EQ(6u, GlobalSize(medium.hGlobal));
        EXPECT_EQ(std::string("apple", 6), std::string(static_cast<const char*>(GlobalLock(medium.hGlobal)), 6));
        // GlobalUnlock returns false once the last lock is gone, so false is the good result here:
        // GetData left no lock of its own on the block.
        EXPECT_FALSE(GlobalUnlock(medium.hGlobal));
        ReleaseStgMedium(&medium);
        EXPECT_EQ(nullptr, medium.hGlobal);
    }
    EXPECT_EQ(E_INVALIDARG, text->GetData(&asText, nullptr));
}
