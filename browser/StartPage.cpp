/*
 * Puts up the program's first page in a web view and answers clicks on its two buttons. showSoon
 * waits for an idle moment, then fills the page form and loads it, unless the view has had an
 * address by then. The buttons are links to addresses of the program's own, which decide catches
 * in the policy chain, cancels and turns into a call of an opener with the settings path. That
 * path is kept from the moment the page is built, so the buttons depend on showSoon's idle call
 * having run.
 */
#include "browser/StartPage.h"

#include "browser/MessagePage.h"
#include "platform/gobject/Guarded.h"

#include <glibmm/main.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

namespace {
constexpr const char* pageName = "start";
constexpr const char* openFileLink = "open-settings";
constexpr const char* openFolderLink = "open-settings-folder";

// Reports a failed asynchronous launch on standard error. It gets no StartPage, so a launch may
// finish after the page object has gone.
void reportLaunch(GObject*, GAsyncResult* result, gpointer)
{
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error))
        std::fprintf(stderr, "wordlark: %s\n", error->message);
}

// Empty when GLib can make no URI of the path, as for a relative one.
std::string fileUri(const std::string& path)
{
    const std::unique_ptr<char, decltype(&g_free)> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr), g_free);
    return uri ? uri.get() : std::string();
}
}

StartPage::StartPage(WebKitWebView* view) : view_(view), openTextFile_(&openInTextEditor), openFolder_(&openFolder)
{
    // The view's address is no record of where it was sent: WebKit empties it for a while when a new load
    // replaces one that was still waiting to start.
    g_signal_connect(view_, "notify::uri", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, StartPage* self) {
        // An empty address leaves the flag as it is: once set, it stays set.
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && *uri)
            self->sentAway_ = true;
    }), this);
}

StartPage::~StartPage()
{
    // The waiting idle call and the view's handler both hold this, so they must go with it.
    soon_.disconnect();
    g_signal_handlers_disconnect_by_data(view_, this);
}

void StartPage::setOpeners(Opener textFile, Opener folder)
{
    openTextFile_ = std::move(textFile);
    openFolder_ = std::move(folder);
}

void StartPage::showSoon(std::function<StartPageContent()> content)
{
    // A second call replaces a first one that still waits.
    soon_.disconnect();
    soon_ = Glib::signal_idle().connect([this, content] {
        const char* uri = webkit_web_view_get_uri(view_);
        if (!sentAway_ && (!uri || !*uri)) {
            // Asked only when the page is really built, so it shows the state of that moment.
            const StartPageContent shown = content();
            settingsPath_ = shown.settingsPath;
            showOwnPage(view_, pageName, pageHtml(shown));
        }
        // false removes the idle source after this one run.
        return false;
    }, Glib::PRIORITY_LOW);
}

std::string StartPage::pageHtml(const StartPageContent& content)
{
    std::string sites;
    for (const StartPageContent::Site& site : content.sites) {
        sites += "<li>" + escapedForPage(site.name);
        if (!site.key.empty())
            sites += " <kbd>" + escapedForPage(site.key) + "</kbd>";
        sites += "</li>";
    }
    const std::string on = "1";
    // The list is markup whose names and keys were escaped above; escaping it again would show its
    // tags as text.
    return filledPageForm("start-page.html",
        {{"clipboard", content.readsClipboard ? on : ""}, {"noClipboard", content.readsClipboard ? "" : on},
            {"sites", sites}, {"noSites", sites.empty() ? on : ""},
            {"settingsPath", escapedForPage(content.settingsPath)},
            {"openSettings", escapedForPage(ownPageUri(pageName, openFileLink))},
            {"openFolder", escapedForPage(ownPageUri(pageName, openFolderLink))}});
}

void StartPage::openInTextEditor(const std::string& path)
{
    // The program for plain text, whatever type the desktop gives the file's extension.
    g_autoptr(GAppInfo) editor = g_app_info_get_default_for_type("text/plain", FALSE);
    // With no program for plain text, the desktop's choice for the file's own type opens it.
    if (!editor) {
        g_app_info_launch_default_for_uri_async(fileUri(path).c_str(), nullptr, nullptr, reportLaunch, nullptr);
        return;
    }
    g_autoptr(GFile) file = g_file_new_for_path(path.c_str());
    // A list of one on the stack: the launch only borrows it, and file keeps its own release.
    GList files{file, nullptr, nullptr};
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch(editor, &files, nullptr, &error))
        std::fprintf(stderr, "wordlark: %s\n", error->message);
}

void StartPage::openFolder(const std::string& path)
{
    const std::unique_ptr<char, decltype(&g_free)> folder(g_path_get_dirname(path.c_str()), g_free);
    g_app_info_launch_default_for_uri_async(fileUri(folder.get()).c_str(), nullptr, nullptr, reportLaunch, nullptr);
}

bool StartPage::decide(WebKitPolicyDecision* decision, int type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return false;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const bool openFile = uri == ownPageUri(pageName, openFileLink);
    if (!openFile && uri != ownPageUri(pageName, openFolderLink))
        return false;
    // Cancelled before the checks below, so a link to these addresses on another page, or a script
    // following one, loads nothing either.
    webkit_policy_decision_ignore(decision);
    // Only a click on the start page itself opens anything.
    const char* shown = webkit_web_view_get_uri(view_);
    if (!shown || ownPageUri(pageName) != shown || !webkit_navigation_action_is_user_gesture(action))
        return true;
    // The decision is taken whatever the opener does: an error of its own goes to the error display.
    guarded([&] { (openFile ? openTextFile_ : openFolder_)(settingsPath_); });
    return true;
}
