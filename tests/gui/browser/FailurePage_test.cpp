#include "browser/FailurePage.h"

#include "browser/MessagePage.h"
#include "browser/WebContext.h"
#include "platform/webview/PolicyChain.h"
#include "platform/webview/WebView.h"
#include "support/AppFixture.h"
#include "support/Loop.h"
#include "support/PageFixture.h"
#include "support/PageScript.h"

#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <filesystem>

namespace {
const char* const answerPage = "<!doctype html><title>answered</title><body>the answer</body>";

// A port on 127.0.0.1 that first refuses connections (bound only), then takes them and stays silent
// (listening, nobody reading), and at last answers every request with one page, over TLS when given a
// certificate.
class LateServer {
public:
    LateServer()
        : socket_(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr))
    {
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        EXPECT_TRUE(g_socket_bind(socket_, address, TRUE, nullptr));
        g_object_unref(address);
        g_object_unref(loopback);
        GSocketAddress* bound = g_socket_get_local_address(socket_, nullptr);
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
    }
    ~LateServer()
    {
        if (server_) {
            soup_server_disconnect(server_);
            g_object_unref(server_);
        }
        g_object_unref(socket_);
    }
    LateServer(const LateServer&) = delete;
    LateServer& operator=(const LateServer&) = delete;

    std::string url(const std::string& scheme = "http", const std::string& path = "/page") const
    {
        return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
    }
    void listenSilently() { listening_ = listening_ || g_socket_listen(socket_, nullptr); }
    void answer(GTlsCertificate* certificate = nullptr)
    {
        listenSilently();
        ASSERT_TRUE(listening_);
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        soup_server_add_handler(server_, nullptr, [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                                                      gpointer) {
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, answerPage, strlen(answerPage));
        }, nullptr, nullptr);
        GError* error = nullptr;
        const auto options = certificate ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions(0);
        EXPECT_TRUE(soup_server_listen_socket(server_, socket_, options, &error)) << (error ? error->message : "");
    }

private:
    GSocket* socket_;
    int port_ = 0;
    bool listening_ = false;
    SoupServer* server_ = nullptr;
};

// A certificate that no authority signed, made for the test.
GTlsCertificate* selfSignedCertificate()
{
    gchar* folder = g_dir_make_tmp("wordlark-test-XXXXXX", nullptr);
    const std::string key = std::string(folder) + "/key.pem";
    const std::string certificate = std::string(folder) + "/certificate.pem";
    runCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
        "-keyout", key, "-out", certificate});
    GError* error = nullptr;
    GTlsCertificate* made = g_tls_certificate_new_from_files(certificate.c_str(), key.c_str(), &error);
    EXPECT_TRUE(made) << (error ? error->message : "");
    std::filesystem::remove_all(folder);
    g_free(folder);
    return made;
}

class FailurePageTest : public PageFixture {
protected:
    void SetUp() override { start({{"英和辞典", "/dict?q=*"}}); }

    bool showsFailurePage() const
    {
        return !webkit_web_view_is_loading(view()) && isMessagePageUri(webkit_web_view_get_uri(view()));
    }
    std::string read(const std::string& expression) const { return evaluateInPage(view(), expression); }
};

TEST_F(FailurePageTest, ARefusedConnectionShowsTheSiteTheAddressAndTheCauseThenReloads)
{
    LateServer late;
    lookUpAndWait("apple");
    int offlineAsked = 0; // a kept copy could stand in for the page: none here
    form_->failurePage.setOfflineStandIn([&] { return ++offlineAsked, false; });
    webkit_web_view_load_uri(view(), late.url().c_str());
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
    EXPECT_EQ(1, offlineAsked);
    EXPECT_EQ(read("document.title"), "英和辞典 のページを読み込めませんでした");
    EXPECT_EQ(read("document.querySelector('p').textContent"), "サイトが接続を拒否しました");
    EXPECT_EQ(read("document.getElementById('address').textContent"), late.url());
    EXPECT_EQ(read("document.getElementById('retry').textContent"), "再読み込み");
    EXPECT_EQ(form_->statusLine.text(), "サイトが接続を拒否しました");

    late.answer();
    clickAt(elementPoint("retry"));
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view()) && pageUri() == late.url(); }));
    EXPECT_EQ(read("document.title"), "answered");
    EXPECT_EQ(form_->statusLine.text(), "");
}

TEST_F(FailurePageTest, ANameThatIsNotFoundSaysSo)
{
    webkit_web_view_load_uri(view(), "http://wordlark-test.invalid/");
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }, 30000));
    EXPECT_EQ(read("document.querySelector('p').textContent"), "サイトの名前が見つかりませんでした");
}

TEST_F(FailurePageTest, TheSitesNameAndTheAddressShowAsText)
{
    TearDown();
    LateServer late;
    const std::string name = "<img src=x onerror=\"document.title='ran'\">";
    startOn({{name, late.url("http", "/?q=*")}});
    form_->WordEdit->get_entry()->set_text("word");
    form_->search();
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
    EXPECT_EQ(read("document.querySelector('h1').textContent"), name + " のページを読み込めませんでした");
    EXPECT_EQ(read("String(document.images.length)"), "0");
    EXPECT_EQ(read("document.title"), name + " のページを読み込めませんでした");
}

TEST_F(FailurePageTest, APortThatWebKitBlocksSaysSoInsteadOfABlankPage)
{
    webkit_web_view_load_uri(view(), "http://127.0.0.1:6000/"); // X11's port, never fetched by a browser
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
    EXPECT_EQ(read("document.querySelector('p').textContent"), "このポートへの接続は許されていません");
    EXPECT_EQ(read("document.getElementById('address').textContent"), "http://127.0.0.1:6000/");
}

TEST_F(FailurePageTest, AFailedResultPageMayBeLookedUpAgain)
{
    TearDown();
    LateServer late;
    startOn({{"closed", late.url("http", "/?q=*")}});
    form_->WordEdit->get_entry()->set_text("apple");
    form_->search();
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
    late.answer();
    form_->search(); // the same word on the same site: its page never came, so it is sent again
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view()) && pageUri() == late.url("http", "/?q=apple"); }));
    EXPECT_EQ(read("document.title"), "answered");
}

TEST_F(FailurePageTest, ABadCertificateIsNeverShownAndNeverOfferedToBeIgnored)
{
    GTlsCertificate* certificate = selfSignedCertificate();
    ASSERT_TRUE(certificate);
    LateServer late;
    late.answer(certificate);
    g_object_unref(certificate);
    int offlineAsked = 0;
    form_->failurePage.setOfflineStandIn([&] { return ++offlineAsked, true; });
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt == 0)
            webkit_web_view_load_uri(view(), late.url("https").c_str());
        else
            clickAt(elementPoint("retry")); // tries again, and fails again
        ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
        EXPECT_EQ(read("document.querySelector('p').textContent"), "サイトの証明書が正しくありません (安全のため表示しません)");
        EXPECT_EQ(read("document.querySelectorAll('a').length"), "1") << "only the link that loads it again";
        runFor(300);
        EXPECT_TRUE(showsFailurePage());
    }
    EXPECT_EQ(0, offlineAsked) << "a kept copy never stands in for a site whose certificate is bad";
}

// WebKit's network process reports some handshakes whose certificate it refused as only cancelled (when the page's
// request meets the preconnection's handshake, a matter of timing): the program then asks the site itself.
TEST_F(FailurePageTest, AHandshakeReportedAsCancelledIsNamedByWhatTheSiteAnswers)
{
    GTlsCertificate* certificate = selfSignedCertificate();
    ASSERT_TRUE(certificate);
    LateServer badCertificate, refusing;
    badCertificate.answer(certificate);
    g_object_unref(certificate);
    const std::pair<const LateServer*, std::string> cases[] = {
        {&badCertificate, "サイトの証明書が正しくありません (安全のため表示しません)"},
        {&refusing, "サイトが接続を拒否しました"},
    };
    int offlineAsked = 0;
    form_->failurePage.setOfflineStandIn([&] { return ++offlineAsked, false; });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [server, cause] = cases[i];
        SCOPED_TRACE(cause);
        lookUpAndWait("apple" + std::to_string(i));
        GError* cancelled = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled");
        gboolean handled = FALSE;
        g_signal_emit_by_name(view(), "load-failed", WEBKIT_LOAD_STARTED, server->url("https").c_str(), cancelled, &handled);
        g_error_free(cancelled);
        EXPECT_TRUE(handled);
        ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
        EXPECT_EQ(read("document.querySelector('p').textContent"), cause);
        EXPECT_EQ(read("document.getElementById('address').textContent"), server->url("https"));
    }
    EXPECT_EQ(1, offlineAsked) << "only for the refused connection";
}

TEST_F(FailurePageTest, ASiteAddressOfAnotherSchemeLoadsNothingAndTheTabSaysWhy)
{
    TearDown();
    // The page shown before keeps a cookie that an address run as script in it would send away.
    server_.serve("/dict", "<!doctype html><title>dict</title><script>document.cookie = 'session=SECRET'</script>");
    const std::string leak = "location='" + server_.url("/leak?") + "'+document.cookie;document.title='ran'";
    const std::pair<std::string, std::string> hostile[] = {
        {"javascript", "javascript:" + leak + "//*"},
        {"about", "about:blank?*"},
        {"file", "file:///etc/hostname?*"},
        {"data", "data:text/html,<title>*</title><script>" + leak + "</script>"},
        {"ghelp", "ghelp:*"},
    };
    std::vector<std::pair<std::string, std::string>> sites{{"英和辞典", server_.url("/dict?q=*")}};
    sites.insert(sites.end(), std::begin(hostile), std::end(hostile));
    startOn(sites);
    for (std::size_t i = 0; i < std::size(hostile); ++i) {
        SCOPED_TRACE(hostile[i].first);
        form_->Pages->setSelectedIndex(0);
        lookUpAndWait("apple" + std::to_string(i));
        form_->Pages->setSelectedIndex(int(i) + 1);
        form_->search();
        ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
        EXPECT_EQ(read("document.title"), hostile[i].first + " のページを読み込めませんでした");
        EXPECT_EQ(read("document.querySelector('p').textContent"),
            "サイトのアドレスが http:// でも https:// でもないため、開きません (" + hostile[i].first + ":)");
        EXPECT_EQ(read("document.getElementById('retry')"), "null");
    }
    for (const std::string& request : server_.requests())
        EXPECT_EQ(request.find("/leak"), std::string::npos) << request;
}

TEST_F(FailurePageTest, ARedirectToADataAddressSaysSo)
{
    TestServer::Page redirect;
    redirect.status = 302;
    redirect.headers["Location"] = "data:text/html,<title>data</title>";
    server_.serve("/redirect", redirect);
    webkit_web_view_load_uri(view(), server_.url("/redirect").c_str());
    ASSERT_TRUE(runUntil([&] { return showsFailurePage(); }));
    EXPECT_EQ(read("document.querySelector('p').textContent"), "このページは data: のアドレスへ移ろうとしたため、表示しません");
}

// The time limit itself, on a view of its own so that the test need not wait the program's half minute.
TEST(FailurePageTimeLimit, ASilentSiteShowsTheFailurePageAndLoadsOnceItAnswers)
{
    Gtk::Window window;
    Gtk::Box area;
    window.add(area);
    window.set_default_size(400, 300);
    WebContext context;
    WebView webView(area, context.get(), &WebContext::isOwnPage);
    window.show_all();
    WebKitWebView* view = webView.webView();
    std::vector<std::string> causes;
    FailurePage failurePage(view, [] { return std::string("辞典"); }, 2);
    int offlineAsked = 0;
    failurePage.setOfflineStandIn([&] { return ++offlineAsked, false; });
    PolicyChain policies(view, {PolicyChain::step(failurePage)});
    failurePage.signalFailed().connect([&](const std::string& cause) { causes.push_back(cause); });

    LateServer late;
    late.listenSilently();
    webkit_web_view_load_uri(view, late.url().c_str());
    runFor(1000);
    EXPECT_TRUE(causes.empty()) << "within the time limit";
    ASSERT_TRUE(runUntil([&] { return !causes.empty(); }, 10000));
    EXPECT_EQ(causes, std::vector<std::string>{"サイトが 2 秒以内に応答しませんでした"});
    EXPECT_EQ(1, offlineAsked);
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view) && isMessagePageUri(webkit_web_view_get_uri(view)); }));

    late.answer();
    evaluateInPage(view, "document.getElementById('retry').click(); 0");
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view) && webkit_web_view_get_uri(view) == late.url(); }));
    EXPECT_EQ(evaluateInPage(view, "document.title"), "answered");
    EXPECT_EQ(causes.size(), 1u);
}
}
