/*
 * Covers finding a script's first syntax error, running scripts in a live page through the Active
 * Scripting interfaces, and creating components by their program name. The engine tests share a
 * fixture that loads a small page in a real web view and puts a PageHost around it. A recording
 * site offers the document of that host to the engine under a name, and the engine reports its
 * states and errors back to the site. The order counts: the site is set first, then the named
 * item, and text is refused until the engine has been started.
 */
#include "platform/script/ActiveScript.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/SyntaxChecker.h"
#include "support/Loop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(SyntaxChecker, FindsTheFirstErrorWithAcornAndItsLineWithout)
{
    // The second checker is given a path where no file exists, so it has to do without acorn. It
    // then knows only the line of an error, which is why each position expected of it has column
    // 0.
    SyntaxChecker withAcorn;
    SyntaxChecker withoutAcorn("/nonexistent/acorn.js");
    // Lines and columns count from 0, and an empty optional means that the script has no error. In
    // "var a = 1;\nvar b = ;" the stray semicolon is the ninth character of the second line, so
    // acorn gives {1, 8}.
    struct Case {
        const char* script;
        std::optional<ScriptPosition> withAcorn;
        std::optional<ScriptPosition> withoutAcorn;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"var a = 1;\ntitle = a;", std::nullopt, std::nullopt},
        // Scripts are strict code.
        {"var a = 1;\nwith (document) { title = a; }", ScriptPosition{1, 0}, ScriptPosition{1, 0}},
        {"var a = 010;", ScriptPosition{0, 8}, ScriptPosition{0, 0}},
        {"var a = 1;\nvar b = ;", ScriptPosition{1, 8}, ScriptPosition{1, 0}},
        {"a\r\nb\r\n  c d", ScriptPosition{2, 4}, ScriptPosition{2, 0}},
        {"x = 1;\u2028  y = );", ScriptPosition{1, 6}, ScriptPosition{1, 0}},
        // Positions count UTF-16 code units: the astral letter before the error is two of them.
        {"s = '\xF0\x9F\x98\x80'; )", ScriptPosition{0, 10}, ScriptPosition{0, 0}},
        {"if (a) {\n", ScriptPosition{1, 0}, ScriptPosition{1, 0}},
        {"return 1;", ScriptPosition{0, 0}, ScriptPosition{0, 0}},
        // Syntax newer than this acorn: only JavaScriptCore's error on the later line counts.
        {"var r = /[\\p{L}--[a-z]]/v;\nvar s = );", ScriptPosition{1, 0}, ScriptPosition{1, 0}},
    };
    for (const Case& check : cases) {
        SCOPED_TRACE(check.script);
        EXPECT_EQ(withAcorn.firstError(check.script), check.withAcorn);
        EXPECT_EQ(withoutAcorn.firstError(check.script), check.withoutAcorn);
    }
}

// A site that hands out one document under a name of its choosing and keeps the errors reported to it.
class RecordingSite final : public IActiveScriptSite {
public:
    RecordingSite(std::u16string itemName, IDispatch* document) : itemName_(std::move(itemName)), document_(document) {}

    HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
    // The count is fixed because the site is a local of the test and must not be deleted by a
    // Release. It has to outlive the engine, so the test declares it first.
    std::int32_t AddRef() override { return 1; }
    std::int32_t Release() override { return 1; }
    HRESULT GetLCID(LCID*) override { return E_NOTIMPL; }
    // Called for the object behind a named item. The name is compared by its characters, and any
    // other name is an error that leaves the out pointer untouched. The reference added here
    // belongs to the caller.
    HRESULT GetItemInfo(LPCOLESTR name, std::uint32_t, IUnknown** item, ITypeInfo**) override
    {
        if (name != itemName_)
            return TYPE_E_ELEMENTNOTFOUND;
        *item = document_.get();
        document_->AddRef();
        return S_OK;
    }
    HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE state) override
    {
        states.push_back(state);
        return S_OK;
    }
    // Keeps the error as "context:line:position", so that a test can compare a whole list at once.
    HRESULT OnScriptError(IActiveScriptError* error) override
    {
        std::uint32_t context = 0;
        std::uint32_t line = 0;
        std::int32_t position = 0;
        error->GetSourcePosition(&context, &line, &position);
        errors.push_back(std::to_string(context) + ":" + std::to_string(line) + ":" + std::to_string(position));
        return S_OK;
    }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    std::vector<SCRIPTSTATE> states;
    std::vector<std::string> errors;

private:
    std::u16string itemName_;
    ComPtr<IDispatch> document_;
};

class WebKitEngine : public testing::Test {
protected:
    void SetUp() override
    {
        registerWebKitScriptEngine();
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
        host_ = std::make_shared<PageHost>(view_);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        gtk_widget_show_all(window_);
        bool loaded = false;
        // The handler writes through a pointer to the local flag, so it is disconnected as soon as
        // the load is over.
        const gulong handler = g_signal_connect(view_, "load-changed",
            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer loaded) {
                if (event == WEBKIT_LOAD_FINISHED)
                    *static_cast<bool*>(loaded) = true;
            }),
            &loaded);
        webkit_web_view_load_html(view_, "<title>before</title><p id=p>text</p>", "http://127.0.0.1/");
        ASSERT_TRUE(runUntil([&loaded] { return loaded; }, 20000));
        g_signal_handler_disconnect(view_, handler);
    }
    void TearDown() override
    {
        // The host was built around the view, and the view is destroyed with the window, so the
        // host is let go first.
        host_.reset();
        gtk_widget_destroy(window_);
    }

    // Goes the way a client does, from the program name to the class and from there to an object.
    // The object arrives with a reference that is the caller's, and the false makes the smart
    // pointer take that one over instead of adding another.
    ComPtr<IActiveScript> newEngine()
    {
        CLSID engineClass;
        EXPECT_EQ(CLSIDFromProgID(u"JavaScript", &engineClass), S_OK);
        void* engine = nullptr;
        EXPECT_EQ(CoCreateInstance(engineClass, nullptr, CLSCTX_ALL, IID_IActiveScript, &engine), S_OK);
        return ComPtr<IActiveScript>(static_cast<IActiveScript*>(engine), false);
    }

    // The parser is another interface of the same engine object, and QueryInterface has already
    // counted a reference for it.
    static ComPtr<IActiveScriptParse32> parserOf(const ComPtr<IActiveScript>& engine)
    {
        void* parser = nullptr;
        EXPECT_EQ(engine->QueryInterface(IID_IActiveScriptParse32, &parser), S_OK);
        return ComPtr<IActiveScriptParse32>(static_cast<IActiveScriptParse32*>(parser), false);
    }

    // The title reaches the view some time after the script has set it, so tests wait for it with
    // runUntil.
    std::string title() const { return webkit_web_view_get_title(view_); }

    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    std::shared_ptr<PageHost> host_;
};

TEST_F(WebKitEngine, RunsOnceStartedWithTheNamedItemsAsItsSiteGivesThem)
{
    const ComPtr<IDispatch> document = HtmlDocument::create(host_);
    RecordingSite site(u"page", document.get());
    const ComPtr<IActiveScript> engine = newEngine();
    const ComPtr<IActiveScriptParse32> parser = parserOf(engine);

    ASSERT_EQ(parser->InitNew(), S_OK);
    ASSERT_EQ(engine->SetScriptSite(&site), S_OK);
    // Visible only: the document's members do not become global names.
    ASSERT_EQ(engine->AddNamedItem(u"page", SCRIPTITEM_ISVISIBLE), S_OK);
    // The item is known by now, but the engine has not been started, so the text is refused and
    // the title stays as it was.
    EXPECT_EQ(parser->ParseScriptText(u"page.title = 'too early';", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr),
        E_UNEXPECTED);
    ASSERT_EQ(engine->SetScriptState(SCRIPTSTATE_STARTED), S_OK);
    ASSERT_EQ(engine->SetScriptState(SCRIPTSTATE_CONNECTED), S_OK);

    // The script puts both lookups in the title: getElementById alone is "undefined", while
    // page.getElementById is a "function".
    EXPECT_EQ(parser->ParseScriptText(u"page.title = typeof getElementById + ' ' + typeof page.getElementById;",
                  nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr),
        S_OK);
    EXPECT_TRUE(runUntil([this] { return title() == "undefined function"; }));

    // Errors are reported before the failure returns, counted from the starting line handed over.
    EXPECT_EQ(parser->ParseScriptText(u"\n  nothing();", nullptr, nullptr, nullptr, 7, 10, 0, nullptr, nullptr),
        SCRIPT_E_REPORTED);
    EXPECT_EQ(parser->ParseScriptText(u"(", nullptr, nullptr, nullptr, 8, 10, 0, nullptr, nullptr), SCRIPT_E_REPORTED);
    EXPECT_EQ(site.errors, (std::vector<std::string>{"7:11:9", "8:10:1"}));

    ASSERT_EQ(engine->Close(), S_OK);
    // InitNew came before the site, so the site hears of the later states only.
    EXPECT_EQ(site.states,
        (std::vector<SCRIPTSTATE>{SCRIPTSTATE_STARTED, SCRIPTSTATE_CONNECTED, SCRIPTSTATE_CLOSED}));
    // A closed engine refuses even an empty text.
    EXPECT_EQ(parser->ParseScriptText(u"", nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr), E_UNEXPECTED);
}

TEST(ComponentRegistry, CreatesOnlyRegisteredClassesInProcess)
{
    registerWebKitScriptEngine();
    CLSID engineClass;
    ASSERT_EQ(CLSIDFromProgID(u"JavaScript", &engineClass), S_OK);
    // Class numbers start at 200, so the 199 used below can belong to no registered class.
    EXPECT_GE(engineClass.value, 200u);
    CLSID none;
    // Program names are matched with their case.
    EXPECT_EQ(CLSIDFromProgID(u"javascript", &none), CO_E_CLASSSTRING);
    EXPECT_EQ(CLSIDFromProgID(u"VBScript", &none), CO_E_CLASSSTRING);

    // Starts as something other than null, so that the check below proves that a failed creation
    // clears the pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID{199}, nullptr, CLSCTX_ALL, IID_IActiveScript, &object), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(CoCreateInstance(engineClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IActiveScript, &object),
        REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(engineClass, nullptr, CLSCTX_ALL, IID_IDropTarget, &object), E_NOINTERFACE);
    ASSERT_EQ(CoCreateInstance(engineClass, nullptr, CLSCTX_ALL, IID_IActiveScriptParse32, &object), S_OK);
    // The void pointer holds the interface that was asked for, so it is cast to exactly that type
    // before going on to IUnknown.
    static_cast<IUnknown*>(static_cast<IActiveScriptParse32*>(object))->Release();

    // An empty factory takes the name out of the registry. Registering the engine again brings
    // back the same class number, so a number looked up earlier stays valid.
    registerComponentClass(u"JavaScript", {});
    EXPECT_EQ(CLSIDFromProgID(u"JavaScript", &none), CO_E_CLASSSTRING);
    registerWebKitScriptEngine();
    CLSID again;
    ASSERT_EQ(CLSIDFromProgID(u"JavaScript", &again), S_OK);
    EXPECT_EQ(again, engineClass);
}

} // namespace
