/*
 * Loads a page that asks for seven permissions and checks that each is refused without a question
 * to the user. Four requests are made while the page loads and three in a click handler, because
 * those need a user's gesture. Each request writes 'granted' or 'refused' into the page's answers
 * object, which the test polls and then reads by name. A MessageBoxAnswerer stands by to note any
 * dialog that appears.
 */
#include "browser/PagePermissions.h"

#include "browser/WebContext.h"
#include "platform/webview/WebView.h"
#include "support/AppFixture.h"
#include "support/Desktop.h"
#include "support/Loop.h"
#include "support/PageScript.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

namespace {

// Each request notes its answer in the page's title list; the click asks for what needs a user's gesture.
const char* const askingPage = R"html(<!doctype html><title>asking</title>
<body style="margin:0"><div id=area style="height:250px">click</div><script>
const answers = {};
const note = (name) => [() => { answers[name] = 'granted'; }, () => { answers[name] = 'refused'; }];
const ask = (name, request) => { try { request().then(...note(name)); } catch (e) { answers[name] = 'refused'; } };
ask('geolocation', () => new Promise((ok, no) => navigator.geolocation.getCurrentPosition(ok, no)));
ask('notification', () => Notification.requestPermission().then((p) => p === 'granted' ? p : Promise.reject(p)));
ask('media', () => navigator.mediaDevices.getUserMedia({audio: true, video: true}));
ask('midi', () => navigator.requestMIDIAccess({sysex: true}));
document.getElementById('area').addEventListener('click', () => {
    ask('fullscreen', () => document.documentElement.requestFullscreen());
    ask('pointerlock', () => Promise.resolve(document.body.requestPointerLock()).then(
        () => new Promise((ok, no) => { document.onpointerlockchange = ok; document.onpointerlockerror = no; })));
    ask('clipboard', () => navigator.clipboard.readText());
});
</script>)html";

TEST(PagePermissions, FullScreenPointerLockAndEveryPermissionAreRefusedWithoutABox)
{
    TestServer server;
    server.serve("/asking", askingPage);
    WebContext context;
    Gtk::Window window;
    Gtk::Box area;
    window.add(area);
    window.set_default_size(400, 300);
    WebView view(area, context.get(), &WebContext::isOwnPage);
    // Attached before the page is loaded, since the first requests come from the page's inline
    // script.
    PagePermissions permissions(view.webView());
    MessageBoxAnswerer boxes;
    window.show_all();

    const std::string url = server.url("/asking");
    view.Navigate(URLString(url.begin(), url.end()));
    ASSERT_TRUE(runUntil([&] { return !webkit_web_view_is_loading(view.webView()); }));
    // The page's clickable area is 250px high and starts at the top, so 50, 50 hits it. The
    // pointer is moved for real because script alone cannot supply the gesture.
    const ScreenPoint point = screenPointOf(GTK_WIDGET(view.webView()), 50, 50);
    runCommand({"xdotool", "mousemove", std::to_string(point.x), std::to_string(point.y), "click", "1"});
    const char* const names[] = {"geolocation", "notification", "media", "midi", "fullscreen", "pointerlock", "clipboard"};
    // Each answer has a key of its own, so the count reaches 7 only when every request has
    // settled. If one stays open, the message shows which answers did arrive.
    ASSERT_TRUE(runUntil([&] { return evaluateInPage(view.webView(), "String(Object.keys(answers).length)") == "7"; }))
        << evaluateInPage(view.webView(), "JSON.stringify(answers)");
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(evaluateInPage(view.webView(), std::string("answers['") + name + "']"), "refused");
    }
    // Full screen is checked twice more, in the document and in the state of the window, so that a
    // refusal told to the page cannot hide a window that changed all the same.
    EXPECT_EQ(evaluateInPage(view.webView(), "String(document.fullscreenElement)"), "null");
    EXPECT_FALSE(gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window.gobj()))) & GDK_WINDOW_STATE_FULLSCREEN);
    // No dialog may have been shown, not even one that was answered with no.
    EXPECT_TRUE(boxes.boxes().empty());
}

} // namespace
