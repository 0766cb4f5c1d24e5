#include "browser/DropAcceptor.h"

#include "platform/gobject/GObjectRef.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"
#include "settings/Preferences.h"

#include "support/AppFixture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <vector>

namespace {
// The settings beside the test executable, for the store of the form made after them.
class Settings {
public:
    explicit Settings(bool searchOnDragEnter)
        : file_(std::string("[Behavior]\nSearchOnDragEnter=") + (searchOnDragEnter ? "1" : "0") + "\n")
    {
    }

private:
    SettingsFile file_;
};

// The main window's web view, noting what the acceptor asks of it, and the look-ups the acceptor announces; its
// settings store reads the file beside the executable as the form is made.
class FakeForm : public DropBrowser {
public:
    void listen(DropAcceptor& acceptor)
    {
        acceptor.signalLookUp().connect([this](const std::string& text) { lookedUp.push_back(text); });
    }
    void setRegisterAsDropTarget(bool registered) override { registrations.push_back(registered); }
    ComPtr<IDispatch> Document() const override { return document; }

    std::vector<std::string> lookedUp;
    std::vector<bool> registrations;
    HWND window = nullptr;
    ComPtr<IDispatch> document;
    const Preferences preferences{SettingsFile::path()};
};

// A drag's data: a memory block of the given bytes, or no text at all.
class FakeData final : public IDataObject {
public:
    explicit FakeData(std::optional<std::string> bytes) : bytes_(std::move(bytes)) {}

    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 1; }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override
    {
        asked.push_back(*format);
        if (!bytes_)
            return DV_E_FORMATETC;
        HGLOBAL block = GlobalAlloc(bytes_->size());
        std::copy(bytes_->begin(), bytes_->end(), block->bytes.begin());
        *medium = STGMEDIUM{TYMED_HGLOBAL, block, nullptr};
        return S_OK;
    }

    std::vector<FORMATETC> asked;

private:
    std::optional<std::string> bytes_;
};

// A document that is not an HTML document: it answers no ICustomDoc.
class PlainDocument final : public IDispatch {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::int32_t AddRef() override { return ++count; }
    std::int32_t Release() override { return --count; }
    std::int32_t count = 1;
};

DWORD enter(DropAcceptor& acceptor, IDataObject* data, DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE)
{
    EXPECT_EQ(S_OK, acceptor.DragEnter(data, MK_LBUTTON, POINTL{10, 10}, &effect));
    return effect;
}

DWORD drop(DropAcceptor& acceptor, IDataObject* data, DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE)
{
    EXPECT_EQ(S_OK, acceptor.Drop(data, MK_LBUTTON, POINTL{10, 10}, &effect));
    return effect;
}
}

TEST(DropAcceptor, QueryInterfaceAnswersForEachRole)
{
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    IDropTarget* dropTarget = &acceptor;
    IDocHostUIHandler* hostHandler = &acceptor;
    const struct {
        IUnknown* askedThrough;
        IID iid;
        HRESULT result;
        void* answer;
    } cases[] = {
        {dropTarget, IID_IUnknown, S_OK, dropTarget},
        {dropTarget, IID_IDropTarget, S_OK, dropTarget},
        {dropTarget, IID_IDocHostUIHandler, S_OK, hostHandler},
        {hostHandler, IID_IUnknown, S_OK, dropTarget},
        {hostHandler, IID_IDropTarget, S_OK, dropTarget},
        {hostHandler, IID_IDocHostUIHandler, S_OK, hostHandler},
        {dropTarget, IID_IDataObject, E_NOINTERFACE, nullptr},
        {hostHandler, IID_ICustomDoc, E_NOINTERFACE, nullptr},
        {dropTarget, IID_IDispatch, E_NOINTERFACE, nullptr},
    };
    std::int32_t references = 0;
    for (const auto& c : cases) {
        void* answer = &references;
        EXPECT_EQ(c.result, c.askedThrough->QueryInterface(c.iid, &answer)) << c.iid.value;
        EXPECT_EQ(c.answer, answer) << c.iid.value;
        if (c.result == S_OK)
            ++references;
    }
    // Every answer added one reference; the count is shared by both roles.
    EXPECT_EQ(references + 1, hostHandler->AddRef());
    EXPECT_EQ(references, dropTarget->Release());
    EXPECT_EQ(E_POINTER, dropTarget->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(E_POINTER, hostHandler->QueryInterface(IID_IDocHostUIHandler, nullptr));
}

TEST(DropAcceptor, CountStartsAtZeroAndNeverEndsTheObject)
{
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    EXPECT_EQ(1, acceptor.AddRef());
    EXPECT_EQ(0, acceptor.Release());
    EXPECT_EQ(-1, acceptor.Release());
    EXPECT_EQ(0, acceptor.AddRef());
}

TEST(DropAcceptor, DeclinesEveryHostDecisionButTheDropTarget)
{
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    IDocHostUIHandler& handler = acceptor;
    char16_t* const untouchedText = reinterpret_cast<char16_t*>(0x1234);
    char16_t* key = untouchedText;
    char16_t* translated = untouchedText;
    IDispatch* const untouchedDispatch = reinterpret_cast<IDispatch*>(0x5678);
    IDispatch* external = untouchedDispatch;
    IUnknown* const untouchedUnknown = reinterpret_cast<IUnknown*>(0x9abc);
    IUnknown* filtered = untouchedUnknown;
    int hostInfo = 42;
    const HRESULT results[] = {
        handler.ShowContextMenu(0, nullptr, nullptr, nullptr),
        handler.GetHostInfo(&hostInfo),
        handler.ShowUI(0, nullptr, nullptr, nullptr, nullptr),
        handler.HideUI(),
        handler.UpdateUI(),
        handler.EnableModeless(true),
        handler.OnDocWindowActivate(true),
        handler.OnFrameWindowActivate(false),
        handler.ResizeBorder(nullptr, nullptr, true),
        handler.TranslateAccelerator(nullptr, nullptr, 0),
        handler.GetOptionKeyPath(&key, 0),
        handler.GetExternal(&external),
        handler.TranslateUrl(0, u"http://127.0.0.1/", &translated),
        handler.FilterDataObject(nullptr, &filtered),
    };
    for (std::size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(E_NOTIMPL, results[i]) << "operation " << i;
    EXPECT_EQ(42, hostInfo);
    EXPECT_EQ(untouchedText, key);
    EXPECT_EQ(untouchedText, translated);
    EXPECT_EQ(untouchedDispatch, external);
    EXPECT_EQ(untouchedUnknown, filtered);

    IDropTarget* replacement = nullptr;
    EXPECT_EQ(S_OK, handler.GetDropTarget(nullptr, &replacement));
    EXPECT_EQ(static_cast<IDropTarget*>(&acceptor), replacement);
    EXPECT_EQ(2, acceptor.AddRef()) << "GetDropTarget adds the reference it hands out";
}

TEST(DropAcceptor, ReadsTheTextOfTheBlockAsTheDragEnters)
{
    Settings settings(true);
    const struct {
        std::string block;
        std::string text;
    } cases[] = {
        {std::string("apple\0", 6), "apple"},
        {std::string("pear\0junk after the end", 24), "pear"},   // bytes after the zero never count
        {"plum", "plum"},                                         // no zero: the block's whole size
        {std::string("\0", 1), ""},
        {"", ""},
        {"caf\xc3\xa9 au lait", "caf\xc3\xa9 au lait"},           // passed on as bytes
    };
    for (const auto& c : cases) {
        FakeForm form;
        DropAcceptor acceptor(form.window, form, form.preferences);
        form.listen(acceptor);
        FakeData data(c.block);
        enter(acceptor, &data);
        EXPECT_EQ(c.text, acceptor.text());
        EXPECT_EQ(std::vector<std::string>{c.text}, form.lookedUp);
        ASSERT_EQ(1u, data.asked.size());
        const FORMATETC& asked = data.asked[0];
        EXPECT_EQ(CF_TEXT, asked.cfFormat);
        EXPECT_EQ(nullptr, asked.ptd);
        EXPECT_EQ(DVASPECT_CONTENT, asked.dwAspect);
        EXPECT_EQ(-1, asked.lindex);
        EXPECT_EQ(TYMED_HGLOBAL, asked.tymed);
    }
}

TEST(DropAcceptor, WithSearchOnDragEnterLooksUpAtEachEnterAndAtTheDrop)
{
    Settings settings(true);
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    FakeData apple(std::string("apple"));
    FakeData file(std::nullopt);
    enter(acceptor, &apple);
    EXPECT_EQ(S_OK, acceptor.DragLeave());
    enter(acceptor, &apple);
    drop(acceptor, &apple);
    enter(acceptor, &file); // a drag without text looks nothing up as it enters
    drop(acceptor, &file);  // and its drop looks up the text kept from before
    EXPECT_EQ((std::vector<std::string>{"apple", "apple", "apple", "apple"}), form.lookedUp);
    EXPECT_EQ("apple", acceptor.text());
}

TEST(DropAcceptor, WithoutSearchOnDragEnterLooksUpOnlyAtTheDrop)
{
    Settings settings(false);
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    FakeData file(std::nullopt);
    FakeData pear(std::string("pear"));
    enter(acceptor, &file);
    drop(acceptor, &file); // nothing was ever dragged with text
    enter(acceptor, &pear);
    DWORD effect = DROPEFFECT_COPY;
    EXPECT_EQ(S_OK, acceptor.DragOver(0, POINTL{0, 0}, &effect));
    EXPECT_TRUE(form.lookedUp == std::vector<std::string>{""});
    drop(acceptor, &pear);
    EXPECT_EQ((std::vector<std::string>{"", "pear"}), form.lookedUp);
}

// The drag's source is only ever told "copy", so it never deletes what was dragged out of it.
TEST(DropAcceptor, ReportsCopyAndNeverMove)
{
    Settings settings(false);
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    FakeData data(std::string("apple"));
    const struct {
        DWORD offered;
        DWORD reported;
    } cases[] = {
        {DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
        {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {DROPEFFECT_COPY, DROPEFFECT_COPY},
        {DROPEFFECT_MOVE, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reported, enter(acceptor, &data, c.offered)) << c.offered;
        DWORD effect = c.offered;
        acceptor.DragOver(0, POINTL{0, 0}, &effect);
        EXPECT_EQ(c.reported, effect) << c.offered;
        EXPECT_EQ(c.reported, drop(acceptor, &data, c.offered)) << c.offered;
    }
}

TEST(DropAcceptor, AttachSetsItselfAsTheHandlerOfAnHtmlPageUntilItGoes)
{
    const auto view = GObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new())));
    const auto host = std::make_shared<PageHost>(view.get());
    // The view outlives the window's members; it must not keep a handler that is gone, even when it shows no page
    // of a site by then (a lost page's message).
    for (const bool pageStillShown : {true, false}) {
        SCOPED_TRACE(pageStillShown ? "the page still shown" : "no page of a site shown");
        FakeForm form;
        form.document = HtmlDocument::create(host);
        {
            DropAcceptor acceptor(form.window, form, form.preferences);
            form.listen(acceptor);
            acceptor.attach();
            EXPECT_EQ((std::vector<bool>{true, false}), form.registrations);
            EXPECT_EQ(static_cast<IDocHostUIHandler*>(&acceptor), host->drops().uiHandler());
            if (!pageStillShown)
                form.document.reset();
        }
        EXPECT_EQ(nullptr, host->drops().uiHandler());
    }
}

TEST(DropAcceptor, AttachStopsWithoutAnHtmlDocument)
{
    FakeForm form;
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    acceptor.attach(); // no document at all
    PlainDocument plain;
    form.document = ComPtr<IDispatch>(&plain);
    acceptor.attach();
    EXPECT_EQ((std::vector<bool>{true, false, true, false}), form.registrations);
    EXPECT_EQ(1, acceptor.AddRef()) << "nothing kept a reference to the acceptor";
}

TEST(DropAcceptor, RegistersTheWindowOnEveryShow)
{
    FakeForm form;
    form.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    acceptor.registerDropTarget();
    acceptor.registerDropTarget(); // the window was registered before: fine
    EXPECT_EQ(DRAGDROP_E_ALREADYREGISTERED, RegisterDragDrop(form.window, &acceptor));
}

TEST(DropAcceptorDeathTest, AFailedRegistrationStopsTheProgram)
{
    FakeForm form; // no window to register
    DropAcceptor acceptor(form.window, form, form.preferences);
    form.listen(acceptor);
    EXPECT_EXIT(acceptor.registerDropTarget(), testing::ExitedWithCode(3),
        "Assertion failed: S_OK == hr \\|\\| DRAGDROP_E_ALREADYREGISTERED == hr");
}
