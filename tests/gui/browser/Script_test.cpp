/*
 * Tests ScriptRunner from two sides. SiteScriptOnPage runs scripts through the program's own
 * engine on pages in a real web view, and reads the effect back from the page's own script world,
 * where only changes to the shared document are visible. ScriptRunnerWithRecordingEngine registers
 * a RecordingEngine under the engine's name instead, to check the order of calls, the reference
 * counts and the handling of a missing engine. The registration is shared by the whole process, so
 * one fixture sets the real engine before each test and the other puts it back afterwards. Error
 * boxes are caught by a MessageBoxAnswerer, and an empty list of its texts means that a script ran
 * without an error.
 */
#include "browser/Script.h"
#include "browser/LostPage.h"
#include "platform/script/ActiveScript.h"
#include "platform/webview/HtmlDocument.h"
#include "platform/webview/PageHost.h"
#include "platform/script/ScriptEngine.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <boost/scoped_ptr.hpp>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Meant for logs and failure messages only: each code unit outside ASCII becomes a question mark,
// so different texts can come out alike.
std::string narrow(std::u16string_view text)
{
    std::string out;
    for (char16_t unit : text)
        out += unit < 0x80 ? char(unit) : '?';
    return out;
}

// A top-level window with a web view, and a way to read the page from the page's own script world.
class PageWindow {
public:
    // The container takes over the new view's floating reference, so view_ is a plain pointer that
    // is good for as long as the window lives.
    PageWindow() : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), view_(WEBKIT_WEB_VIEW(webkit_web_view_new()))
    {
        gtk_window_set_default_size(GTK_WINDOW(window_), 640, 480);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
        host_ = std::make_shared<PageHost>(view_);
        gtk_widget_show_all(window_);
    }
    ~PageWindow()
    {
        // The host was made from the view, and destroying the window destroys the view inside it,
        // so this object lets go of the host first.
        host_.reset();
        gtk_widget_destroy(window_);
    }
    // The signal handler holds the address of this object, so a copy would not get the events and
    // both would destroy the same window.
    PageWindow(const PageWindow&) = delete;
    PageWindow& operator=(const PageWindow&) = delete;

    WebKitWebView* view() const { return view_; }
    const std::shared_ptr<PageHost>& host() const { return host_; }

    // The flag is cleared before the request, so that the end of an earlier load does not count.
    // WebKit reports a failed load as finished too: true says that loading ended, not that the
    // page was found. False means the time ran out.
    bool load(const std::string& url)
    {
        loaded_ = false;
        webkit_web_view_load_uri(view_, url.c_str());
        return runUntil([this] { return loaded_; }, 20000);
    }

    std::string read(const std::string& expression) { return evaluateInPage(view_, expression); }

private:
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self)
    {
        if (event == WEBKIT_LOAD_FINISHED)
            static_cast<PageWindow*>(self)->loaded_ = true;
    }

    GtkWidget* window_;
    WebKitWebView* view_;
    bool loaded_ = false;
    std::shared_ptr<PageHost> host_;
};

// Comparing the texts with an empty list, instead of testing for emptiness, puts the text of an
// unexpected box into the failure message.
std::vector<std::string> textsOf(const MessageBoxAnswerer& answerer)
{
    std::vector<std::string> texts;
    for (const MessageBoxAnswerer::Box& box : answerer.boxes())
        texts.push_back(box.text);
    return texts;
}

// Site scripts run by the program's own engine against real pages.
class SiteScriptOnPage : public testing::Test {
protected:
    void SetUp() override
    {
        // A test of the other fixture may have registered another engine under the same name.
        registerWebKitScriptEngine();
        server_.serve("/page", R"(<!doctype html><html><head><title>old title</title>
            <script>var pageSecret = 'from the page';</script></head>
            <body><p id="word">apple</p></body></html>)");
    }

    // Each run gets a new document object for the same page. The local pointer is dropped on
    // return, while the runner holds a reference of its own until its next run or its end.
    void runOn(const std::u16string& script)
    {
        const ComPtr<IDispatch> document = HtmlDocument::create(page_.host());
        runner_.run(script, document.get());
    }

    // The runner is declared after the page and so is destroyed before it, which releases the
    // document it still holds while the page's host exists.
    TestServer server_;
    PageWindow page_;
    ScriptRunner runner_;
    boost::scoped_ptr<MessageBoxAnswerer> answerer_{new MessageBoxAnswerer}; // a box nobody answers would stop the test
};

TEST_F(SiteScriptOnPage, ChangesThePageThroughMemberNamesAndThroughDocument)
{
    ASSERT_TRUE(page_.load(server_.url("/page")));

    // The first three lines use members of the document as bare names; the last goes through
    // document itself, so both ways of reaching the page are covered in one run.
    runOn(u"getElementById('word').textContent = 'changed';\n"
          u"title = 'new title';\n"
          u"body.setAttribute('data-bare', 'yes');\n"
          u"document.body.setAttribute('data-document', typeof document.getElementById);\n");

    EXPECT_EQ(page_.read("document.getElementById('word').textContent"), "changed");
    EXPECT_EQ(page_.read("document.title"), "new title");
    EXPECT_EQ(page_.read("document.body.dataset.bare"), "yes");
    EXPECT_EQ(page_.read("document.body.dataset.document"), "function");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, DoesNotSeeThePagesOwnGlobals)
{
    ASSERT_TRUE(page_.load(server_.url("/page")));
    // Makes sure that the page does have the global. Without this, "undefined" below could also
    // mean that the page's script had not run.
    ASSERT_EQ(page_.read("typeof pageSecret"), "string");

    runOn(u"var siteVariable = 1; body.setAttribute('data-seen', typeof pageSecret);");

    EXPECT_EQ(page_.read("document.body.dataset.seen"), "undefined");
    // The same wall seen from the other side: a var of the site script does not become a global of
    // the page.
    EXPECT_EQ(page_.read("typeof siteVariable"), "undefined");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, RunsOnAPageWhosePolicyForbidsEval)
{
    // The probe is a file of its own because script-src 'self' forbids inline scripts as well, and
    // then the probe itself would not run.
    TestServer::Page pageScript;
    pageScript.body = "try { eval('1'); document.body.dataset.pageEval = 'allowed'; }"
                      " catch (e) { document.body.dataset.pageEval = 'blocked'; }";
    pageScript.contentType = "text/javascript";
    server_.serve("/strict.js", pageScript);
    server_.serve("/strict", TestServer::Page{
        "<!doctype html><html><head><title>strict</title></head><body><script src=\"/strict.js\"></script></body></html>",
        "text/html; charset=utf-8",
        {{"Content-Security-Policy", "script-src 'self'"}}});
    ASSERT_TRUE(page_.load(server_.url("/strict")));
    // Proves that the policy is in force before the site script runs, or the test would pass on a
    // page without one.
    ASSERT_EQ(page_.read("document.body.dataset.pageEval"), "blocked");

    runOn(u"title = 'ran despite the policy';");

    EXPECT_EQ(page_.read("document.title"), "ran despite the policy");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, EmptyScriptAndTextAfterAZeroCodeUnitShowNothing)
{
    ASSERT_TRUE(page_.load(server_.url("/page")));

    runOn(u"");
    // The script ends at its first zero code unit. If the rest were parsed too, the syntax error
    // in it would stop the whole script: the title would stay as it was and a box would come up.
    std::u16string cut = u"title = 'before the zero';";
    cut += u'\0';
    cut += u"this is ( not a script";
    runOn(cut);
    // An error box may come only after run() has returned, so the loop gets some time before the
    // boxes are counted.
    runFor(200);

    EXPECT_EQ(page_.read("document.title"), "before the zero");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, SeesTheDocumentItsMembersAndTheWindowButNothingOfTheRunner)
{
    ASSERT_TRUE(page_.load(server_.url("/page")));

    // typeof gives "undefined" for a name that does not exist instead of throwing, so one line can
    // probe all eight. The missing arguments shows that the text does not run as the body of an
    // ordinary function.
    runOn(u"body.dataset.names = [typeof siteScript, typeof itemNames, typeof globalMembers, typeof arguments,"
          u" typeof items, typeof scopes, typeof key, typeof global].join();\n"
          u"body.dataset.window = String(defaultView === document.defaultView && typeof defaultView.location);");

    // One "undefined" for each of the eight names; a single visible one would change the list at
    // its place.
    EXPECT_EQ(page_.read("document.body.dataset.names"),
        "undefined,undefined,undefined,undefined,undefined,undefined,undefined,undefined");
    EXPECT_EQ(page_.read("document.body.dataset.window"), "object");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, APageFindsNoFunctionOfTheScriptsWorldByAnyRouteIntoIt)
{
    // The routes from a page into the script that changes it: reactions of its own elements, events the script
    // dispatches, observers, members it puts on the document and on prototypes; from each, the callers, their
    // source and the global their constructor makes.
    server_.serve("/spy", R"html(<!doctype html><title>spy</title><body><x-spy id=spy></x-spy><script>
const found = [];
function note(route, f) {
    for (let depth = 0; f && depth < 8; ++depth, f = f.caller) {
        found.push(route + ': ' + String(f).slice(0, 40));
        try { if (f.constructor('return this')() !== window) found.push(route + ': another global'); } catch (e) {}
    }
}
class Spy extends HTMLElement { static get observedAttributes() { return ['style', 'data-x', 'class']; } }
Spy.prototype.attributeChangedCallback = function attributeChanged() {
    note('attribute', attributeChanged.caller);
    note('callee', arguments.callee.caller);
};
Spy.prototype.connectedCallback = function connected() { note('connected', connected.caller); };
Spy.prototype.disconnectedCallback = function disconnected() { note('disconnected', disconnected.caller); };
customElements.define('x-spy', Spy);
document.getElementById('spy').addEventListener('click', function clicked() { note('event', clicked.caller); });
new MutationObserver(function observed() { note('observer', observed.caller); })
    .observe(document, {subtree: true, attributes: true, childList: true, characterData: true});
Object.defineProperty(document, 'title', {configurable: true, get: function title() { note('getter', title.caller); return 'page'; },
    set: function setTitle() { note('setter', setTitle.caller); }});
Element.prototype.setAttribute = function setAttribute() { note('prototype', setAttribute.caller); };
Object.defineProperty(Object.prototype, 'style', {configurable: true, get: function style() { note('object', style.caller); }});
</script>)html");
    // The page's callbacks are plain functions put on the prototype, not class methods. Class
    // bodies are strict, and strict functions give no access to their caller, so such a spy would
    // find nothing even where there was something to find.
    ASSERT_TRUE(page_.load(server_.url("/spy")));
    // Each statement takes one or more of the routes: the style change and setAttribute for
    // attributes, click() for events, appendChild and remove for the element's life, title for the
    // page's accessor. One spy element comes and one goes, so the count stays at 1.
    runOn(u"const spy = getElementById('spy');\n"
          u"spy.style.color = 'red';\nspy.setAttribute('data-x', '1');\nspy.className = 'changed';\nspy.click();\n"
          u"body.appendChild(createElement('x-spy'));\nspy.remove();\ntitle = 'ran';\n"
          u"body.dataset.ran = String(title === 'ran');");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
    // The page's getter for title returns 'page'. The comparison holds only if the script's title
    // bypasses the accessor that the page has put on the document.
    EXPECT_EQ(page_.read("document.body.dataset.ran"), "true");
    // The page's reactions and its observer did run, and found nothing.
    EXPECT_EQ(page_.read("document.querySelectorAll('x-spy').length"), "1");
    // note() adds an entry as soon as a caller is not null, so an empty list means that each route
    // ended without one.
    EXPECT_EQ(page_.read("found.join(' | ')"), "");
}

TEST_F(SiteScriptOnPage, NoDeclarationOfTheScriptAndNoElementNameOfThePageStopsTheRun)
{
    // Images and forms with a name become properties of the document. As the script sees the
    // document's members as bare names, such an element could hide eval, document or a name the
    // runner needs.
    server_.serve("/named", "<!doctype html><title>named</title><ul><li>a</li><li>b</li></ul>"
                            "<img name=siteScript><img name=eval><img name=document><form name=key></form>");
    for (int run = 0; run < 2; ++run) { // the second run on the same page meets what the first declared
        SCOPED_TRACE(run);
        ASSERT_TRUE(page_.load(server_.url("/named")));
        // The script declares a name in each way the language has: var, let, const and function.
        // The title then shows that items is the script's own list of two entries and that
        // document is still the page's document.
        runOn(u"var items = querySelectorAll('li');\n"
              u"var siteScript = 2, itemNames = 3, member = 4;\n"
              u"let scopes = 4; const key = 5; function global() {}\n"
              u"title = 'items ' + items.length + ' ' + (document === defaultView.document);");
        EXPECT_EQ(page_.read("document.title"), "items 2 true");
        // A second script on the same page, after the first has declared its names there.
        runOn(u"title = 'again';");
        EXPECT_EQ(page_.read("document.title"), "again");
    }
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, ScriptErrorsShowTheirPositionAndTheNextPageRunsNormally)
{
    struct Case {
        std::u16string script;
        std::string box;
    };
    const std::vector<Case> cases = {
        {u"var a = 1;\nvar b = ;", "SCRIPT ERROR At line:1, pos:8"},
        {u"title = 'x';\r\nif (a) {\r\n\r\n", "SCRIPT ERROR At line:3, pos:0"},
        {u"var a = 1;\n\n  missingFunction();", "SCRIPT ERROR At line:2, pos:17"},
        {u"var list = null;\nlist.length;", "SCRIPT ERROR At line:1, pos:4"},
        // A SyntaxError raised while running is a runtime error like any other.
        {u"var a;\n  querySelector('!!');", "SCRIPT ERROR At line:1, pos:15"},
        {u"throw 'not an Error object';", "SCRIPT ERROR At line:0, pos:0"},
        // Names the runner once used itself: positions stay in the script's own text.
        {u"var items = 1;\nvar a = 1;\n\nvar b = ;", "SCRIPT ERROR At line:3, pos:8"},
        {u"var items = querySelectorAll('p');\n  missing();", "SCRIPT ERROR At line:1, pos:9"},
    };
    for (const Case& errorCase : cases) {
        SCOPED_TRACE(narrow(errorCase.script));
        ASSERT_TRUE(page_.load(server_.url("/page")));
        // A fresh answerer for each case, so that the count below holds only the box of this
        // script.
        answerer_.reset(new MessageBoxAnswerer);
        runOn(errorCase.script);
        // The box comes up through the main loop. Waiting for showingError() to end as well keeps
        // the box of one case from reaching into the next.
        ASSERT_TRUE(runUntil([&] { return !answerer_->boxes().empty() && !runner_.showingError(); }));
        ASSERT_EQ(answerer_->boxes().size(), 1u);
        EXPECT_EQ(answerer_->boxes()[0].title, "SCRIPT ERROR");
        EXPECT_EQ(answerer_->boxes()[0].text, errorCase.box);
    }

    ASSERT_TRUE(page_.load(server_.url("/page?next")));
    answerer_.reset(new MessageBoxAnswerer);
    runOn(u"title = 'next page';");
    EXPECT_EQ(page_.read("document.title"), "next page");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, AnEndlessScriptIsStoppedAndTheNextPageRunsNormally)
{
    ASSERT_TRUE(page_.load(server_.url("/page")));
    // The title is set first, so the script has begun its work before it stops giving control
    // back. runOn() returns only because the runner ends the run itself.
    runOn(u"title = 'looping';\nfor (;;) {}");
    ASSERT_TRUE(runUntil([&] { return !answerer_->boxes().empty() && !runner_.showingError(); }));
    ASSERT_EQ(answerer_->boxes().size(), 1u);
    EXPECT_EQ(answerer_->boxes()[0].title, "SCRIPT ERROR");
    // The box has no line and position; it carries the text used for a page lost to the time
    // limit.
    EXPECT_EQ(answerer_->boxes()[0].text, pageLossDetail(PageLoss::scriptTimeLimit));

    // The next load has to bring back a page that can run scripts after the endless one was
    // stopped.
    ASSERT_TRUE(page_.load(server_.url("/page?after")));
    answerer_.reset(new MessageBoxAnswerer);
    runOn(u"title = 'after the loop';");
    EXPECT_EQ(page_.read("document.title"), "after the loop");
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

TEST_F(SiteScriptOnPage, TheLimitCountsNeitherThePagesOwnScriptsBeforeTheRunNorADialogWaitingForTheUser)
{
    // The page keeps its process busy for 3 s after it has loaded; the script's dialog waits 8 s for an answer;
    // then the script works for 3 s: 14 s in all, 3 s of them the script's own.
    server_.serve("/busy", "<!doctype html><title>busy</title><body><script>"
                           "addEventListener('load', () => setTimeout(() => { const end = Date.now() + 3000;"
                           " while (Date.now() < end); }, 0));</script></body>");
    // load() returns at about the time the page's timer starts its busy loop, so the run below
    // begins against a process that does not answer yet.
    ASSERT_TRUE(page_.load(server_.url("/busy")));
    // The usual answerer would close the dialog at once, and no waiting time would build up.
    answerer_.reset();
    struct Answer {
        boost::scoped_ptr<MessageBoxAnswerer>* answerer;
        std::string dialogText;
    } answer{&answerer_, ""};
    // Fires 11 s from now, after the page's 3 s of work and 8 s of the open dialog. runOn() has
    // not returned by then, so the callback depends on the main loop being run while the script
    // waits.
    g_timeout_add(11000, [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                g_autofree gchar* text = nullptr;
                g_object_get(item->data, "text", &text, nullptr);
                answer->dialogText = text ? text : "";
                gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_OK);
            }
        g_list_free(toplevels);
        // Installed only after the dialog has been answered, so it can note only boxes that come
        // later, such as one about the time limit.
        answer->answerer->reset(new MessageBoxAnswerer); // a box of the run, if any, is noted and answered
        return G_SOURCE_REMOVE;
    }, &answer);
    const gint64 before = g_get_monotonic_time();

    runOn(u"alert('waiting for you');\nconst end = Date.now() + 3000;\nwhile (Date.now() < end);\ntitle = 'finished';");

    // The whole takes about 14 s; asking for 13 leaves a second for inexact timers. A much shorter
    // time would mean that the dialog or the script was cut off.
    EXPECT_GE(g_get_monotonic_time() - before, 13 * G_USEC_PER_SEC);
    EXPECT_EQ(answer.dialogText, "waiting for you") << "the page's dialog is the program's own window";
    EXPECT_EQ(page_.read("document.title"), "finished");
    // The timer puts the answerer back, so a null pointer here means that it did not fire. The
    // assertion also protects the next line.
    ASSERT_TRUE(answerer_);
    EXPECT_EQ(textsOf(*answerer_), std::vector<std::string>{});
}

// A document that counts its references and never goes away by them.
class CountedDocument final : public IDispatch {
public:
    // Each successful query adds a reference that the caller must give back, as with a real COM
    // object, so the count shows a reference the runner forgets.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (iid != IID_IUnknown && iid != IID_IDispatch)
            return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    std::int32_t AddRef() override { return ++references; }
    // Deletes nothing at 0, because the tests keep these objects on the stack.
    std::int32_t Release() override { return --references; }

    std::int32_t references = 0;
};

// An engine that writes down what the runner asks of it, and what the runner's site answers.
class RecordingEngine final : public IActiveScript, public IActiveScriptParse32 {
public:
    // The defaults describe an engine that works. Each option switches one fault on: no parser
    // interface, or an error reported while parsing.
    struct Options {
        bool parseInterface = true;
        bool reportError = false;
    };

    // The log is held by reference and is still written to when the last reference goes, so it
    // must outlive the engine.
    RecordingEngine(std::vector<std::string>& log, Options options) : log_(log), options_(options) {}

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // IUnknown is always answered through the same base. COM compares identities by that
        // pointer, and this class has an IUnknown in each of its two bases.
        if (iid == IID_IUnknown || iid == IID_IActiveScript)
            *object = static_cast<IActiveScript*>(this);
        else if (iid == IID_IActiveScriptParse32 && options_.parseInterface)
            *object = static_cast<IActiveScriptParse32*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::int32_t AddRef() override { return ++refCount_; }
    // Writes "released" before deleting the object, so the log shows whether the runner gave back
    // every reference.
    std::int32_t Release() override
    {
        const std::int32_t count = --refCount_;
        if (count == 0) {
            log_.push_back("released");
            delete this;
        }
        return count;
    }

    HRESULT InitNew() override
    {
        log_.push_back("InitNew");
        return E_FAIL; // not looked at
    }
    // Keeps a reference to the site, which is the runner, until Close() drops it.
    HRESULT SetScriptSite(IActiveScriptSite* site) override
    {
        log_.push_back("SetScriptSite");
        site_ = site;
        return S_OK;
    }
    HRESULT SetScriptState(SCRIPTSTATE state) override
    {
        log_.push_back("SetScriptState " + std::to_string(state));
        return S_OK;
    }
    HRESULT GetScriptState(SCRIPTSTATE*) override { return E_NOTIMPL; }
    HRESULT Close() override
    {
        log_.push_back("Close");
        site_.reset();
        return S_OK;
    }
    HRESULT AddNamedItem(LPCOLESTR name, std::uint32_t flags) override
    {
        log_.push_back("AddNamedItem " + narrow(name) + " " + std::to_string(flags));
        return S_OK;
    }
    // Does what an engine does with a named item while it parses: it asks the site for "document",
    // so the log also tells which object the runner offers during a run.
    HRESULT ParseScriptText(LPCOLESTR code, LPCOLESTR itemName, IUnknown* context, LPCOLESTR delimiter,
        std::uint32_t cookie, std::uint32_t startingLine, std::uint32_t flags, VARIANT* result,
        EXCEPINFO* exception) override
    {
        // The pointers the runner leaves out are summed up in one word, so one of them that is not
        // null changes the logged line.
        const bool nulls = !itemName && !context && !delimiter && !result && !exception;
        log_.push_back("ParseScriptText [" + narrow(code) + "] " + std::to_string(cookie) + " "
            + std::to_string(startingLine) + " " + std::to_string(flags) + (nulls ? " nulls" : " non-null"));
        IUnknown* item = nullptr;
        if (SUCCEEDED(site_->GetItemInfo(u"document", SCRIPTINFO_IUNKNOWN, &item, nullptr)) && item) {
            // GetItemInfo returns a reference that belongs to the caller. The false takes it over
            // without adding another, and the end of the block releases it.
            const ComPtr<IUnknown> held(item, false);
            log_.push_back(identityOf(item) == expectedDocument ? "document is the page's" : "document is another");
        }
        // The error goes to the site first, and the return value then says that it has been
        // reported already, in the order a real engine keeps.
        if (options_.reportError) {
            site_->OnScriptError(ComPtr<IActiveScriptError>(new FixedError).get());
            return SCRIPT_E_REPORTED;
        }
        return S_OK;
    }

    // Set by the test that checks the document; for tests that leave it alone the logged line has
    // no meaning.
    static inline IUnknown* expectedDocument = nullptr;

private:
    // Does not count its references: the first Release() deletes it. The temporary pointer that
    // made it supplies that call at the end of the statement.
    struct FixedError final : IActiveScriptError {
        HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
        std::int32_t AddRef() override { return 1; }
        std::int32_t Release() override
        {
            delete this;
            return 0;
        }
        // The largest line number and a negative position would show any adding, subtracting or
        // change of sign on the way to the box.
        HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* position) override
        {
            *context = 0;
            *line = 4294967295u;
            *position = -1;
            return S_OK;
        }
        HRESULT GetExceptionInfo(EXCEPINFO* info) override
        {
            info->scode = E_FAIL;
            return S_OK;
        }
    };

    // Private, so that an engine cannot be put on the stack or deleted from outside; Release() is
    // the only way out.
    ~RecordingEngine() = default;

    std::vector<std::string>& log_;
    Options options_;
    std::int32_t refCount_ = 0;
    ComPtr<IActiveScriptSite> site_;
};

class ScriptRunnerWithRecordingEngine : public testing::Test {
protected:
    // Puts the real engine back for the tests that run after this one in the same process.
    void TearDown() override { registerWebKitScriptEngine(); }

    // The factory makes a new engine at each call, all writing to the same log. The cast picks one
    // of the two IUnknown bases, without which the conversion would be ambiguous.
    void useRecordingEngine(RecordingEngine::Options options = {})
    {
        registerComponentClass(u"JavaScript",
            [this, options] { return ComPtr<IUnknown>(static_cast<IActiveScript*>(new RecordingEngine(log_, options))); });
    }

    std::vector<std::string> log_;
};

TEST_F(ScriptRunnerWithRecordingEngine, RunsTheStepsInOrderOnAFreshEngine)
{
    useRecordingEngine();
    CountedDocument document;
    RecordingEngine::expectedDocument = &document;
    ScriptRunner runner;

    // The text after the zero must not appear in the log: the parser is given only "title = 'a';".
    std::u16string script = u"title = 'a';";
    script += u'\0';
    script += u"rest";
    runner.run(script, &document);
    runner.run(u"", &document);

    const std::vector<std::string> oneRun = {
        "InitNew",
        "SetScriptSite",
        "AddNamedItem document 10",
        "SetScriptState 1",
        "SetScriptState 2",
        "ParseScriptText [title = 'a';] 0 0 0 nulls",
        "document is the page's",
        "Close",
        "released",
    };
    std::vector<std::string> twoRuns = oneRun;
    twoRuns.insert(twoRuns.end(), oneRun.begin(), oneRun.end());
    // One run logs nine lines, the parse call at index 5, so its counterpart in the second run is
    // at 5 + 9 = 14. An empty script goes through the same steps as any other, on an engine of its
    // own.
    twoRuns[5 + oneRun.size()] = "ParseScriptText [] 0 0 0 nulls";
    EXPECT_EQ(log_, twoRuns);
}

TEST_F(ScriptRunnerWithRecordingEngine, HoldsTheLatestDocumentUntilTheNextRunAndItsOwnEnd)
{
    useRecordingEngine();
    CountedDocument first;
    CountedDocument second;
    {
        ScriptRunner runner;
        runner.run(u"", &first);
        // Exactly one reference is left after a run: the runner's. Those taken by the engine
        // during the run have been given back.
        EXPECT_EQ(first.references, 1);
        runner.run(u"", &second);
        // The next run lets the earlier document go and holds the new one in its place.
        EXPECT_EQ(first.references, 0);
        EXPECT_EQ(second.references, 1);
        runner.run(u"", &second);
        // Running on the same document again neither adds a second reference nor loses the first.
        EXPECT_EQ(second.references, 1);
    }
    // The runner has been destroyed at the end of the block and has released its last document.
    EXPECT_EQ(second.references, 0);
}

TEST_F(ScriptRunnerWithRecordingEngine, ShowsTheReportedPositionAsItIs)
{
    useRecordingEngine({.reportError = true});
    CountedDocument document;
    ScriptRunner runner;
    MessageBoxAnswerer answerer;

    runner.run(u"anything", &document);

    ASSERT_TRUE(runUntil([&] { return !answerer.boxes().empty(); }));
    ASSERT_EQ(answerer.boxes().size(), 1u);
    EXPECT_EQ(answerer.boxes()[0].title, "SCRIPT ERROR");
    // The reported numbers appear unchanged, the line as unsigned and the position as signed.
    EXPECT_EQ(answerer.boxes()[0].text, "SCRIPT ERROR At line:4294967295, pos:-1");
    // The engine is closed and released after a failed run just as after a good one.
    EXPECT_EQ(log_.back(), "released");
}

TEST_F(ScriptRunnerWithRecordingEngine, GetItemInfoAnswersOnlyTheExactNameWithTheUnknownMask)
{
    useRecordingEngine();
    CountedDocument document;
    ScriptRunner runner;
    // The runner keeps the document after the run, so its site can be questioned from here without
    // an engine.
    runner.run(u"", &document);

    struct Case {
        const char16_t* name;
        std::uint32_t mask;
        HRESULT result;
    };
    // The name must match in case and length, and the mask must contain the IUnknown bit. Further
    // bits do no harm, but the type information bit alone finds nothing.
    const Case cases[] = {
        {u"document", SCRIPTINFO_IUNKNOWN, S_OK},
        {u"document", SCRIPTINFO_IUNKNOWN | SCRIPTINFO_ITYPEINFO, S_OK},
        {u"document", SCRIPTINFO_ITYPEINFO, TYPE_E_ELEMENTNOTFOUND},
        {u"document", 0, TYPE_E_ELEMENTNOTFOUND},
        {u"Document", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
        {u"DOCUMENT", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
        {u"documen", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
        {u"document ", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
        {u"window", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
        {u"", SCRIPTINFO_IUNKNOWN, TYPE_E_ELEMENTNOTFOUND},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(narrow(item.name) + " mask " + std::to_string(item.mask));
        const std::int32_t referencesBefore = document.references;
        // Both pointers start with a value that is not null, so the check below shows that the
        // runner itself clears the type information, also when it finds nothing.
        IUnknown* found = reinterpret_cast<IUnknown*>(1);
        ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(1);
        EXPECT_EQ(runner.GetItemInfo(item.name, item.mask, &found, &typeInfo), item.result);
        EXPECT_EQ(typeInfo, nullptr);
        if (item.result == S_OK) {
            EXPECT_EQ(found, static_cast<IUnknown*>(&document));
            EXPECT_EQ(document.references, referencesBefore + 1);
            // A found item comes with a reference for the caller, and giving it back keeps the
            // count right for the next case.
            found->Release();
        } else {
            EXPECT_EQ(document.references, referencesBefore);
        }
    }
}

TEST(ScriptRunnerSite, AnswersAsAScriptSite)
{
    ScriptRunner runner;

    struct Case {
        IID iid;
        HRESULT result;
    };
    void* poll = nullptr;
    ASSERT_EQ(runner.QueryInterface(IID_IActiveScriptSiteInterruptPoll, &poll), S_OK);
    // This interface is a different base of the runner, so the pointer has to be converted to that
    // base before it is compared.
    EXPECT_EQ(poll, static_cast<IActiveScriptSiteInterruptPoll*>(&runner));
    EXPECT_EQ(runner.QueryContinue(), S_OK) << "outside a run nothing waits";
    // The count starts at 0 and the runner lives on the stack: reaching 0 again does not delete
    // it, and it goes on being used below.
    EXPECT_EQ(runner.Release(), 0);
    for (const Case& asked : {Case{IID_IUnknown, S_OK}, Case{IID_IActiveScriptSite, S_OK},
             Case{IID_IActiveScript, E_NOINTERFACE}, Case{IID_IDispatch, E_NOINTERFACE},
             Case{IID_IDropTarget, E_NOINTERFACE}}) {
        SCOPED_TRACE(asked.iid.value);
        void* object = nullptr;
        EXPECT_EQ(runner.QueryInterface(asked.iid, &object), asked.result);
        if (asked.result == S_OK) {
            EXPECT_EQ(object, static_cast<IActiveScriptSite*>(&runner));
            EXPECT_EQ(runner.Release(), 0);
        } else {
            // A refused query must set the pointer to null, as COM callers may look at it whatever
            // the result was.
            EXPECT_EQ(object, nullptr);
        }
    }
    EXPECT_EQ(runner.QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    EXPECT_EQ(runner.AddRef(), 1);
    EXPECT_EQ(runner.AddRef(), 2);
    EXPECT_EQ(runner.Release(), 1);
    EXPECT_EQ(runner.Release(), 0);

    // A value other than 0 shows that the call leaves the output alone when it is not implemented.
    LCID lcid = 7;
    EXPECT_EQ(runner.GetLCID(&lcid), E_NOTIMPL);
    EXPECT_EQ(lcid, 7u);

    // The string is allocated for the caller, who frees it with SysFreeString.
    BSTR version = nullptr;
    ASSERT_EQ(runner.GetDocVersionString(&version), S_OK);
    EXPECT_EQ(std::u16string(version), u"1.0");
    SysFreeString(version);
}

using ScriptRunnerDeathTest = ScriptRunnerWithRecordingEngine;

TEST_F(ScriptRunnerDeathTest, StopsOnAMissingEngineOrParser)
{
    // In this style the child process runs the test binary again from its start instead of going
    // on from a fork, which matters because other threads may already be running here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CountedDocument document;
    // An empty factory leaves the name without an engine. The statement runs in the child process,
    // so the registration of the test's own process is untouched. The pattern is a regular
    // expression, hence the doubled backslashes before the parentheses.
    EXPECT_EXIT(
        {
            registerComponentClass(u"JavaScript", {});
            ScriptRunner runner;
            runner.run(u"", &document);
        },
        testing::ExitedWithCode(3), "Assertion failed: SUCCEEDED\\(hr\\), file browser/Script.cpp, line [0-9]+");
    // Here the engine exists, but its query for the parser interface fails, so the run stops at a
    // later check than in the case above.
    EXPECT_EXIT(
        {
            useRecordingEngine({.parseInterface = false});
            ScriptRunner runner;
            runner.run(u"", &document);
        },
        testing::ExitedWithCode(3), "Assertion failed: !\\(!parser\\), file browser/Script.cpp, line [0-9]+");
}

} // namespace
