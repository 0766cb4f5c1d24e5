#pragma once
// The program's own first page, shown until the first look-up: how to look a word up, the sites with their
// keys, and where the settings file is, with a button that opens it in the desktop's text editor and one that
// opens its folder. In the message pages' style, light or dark as the pages are.
#include <functional>
#include <sigc++/connection.h>
#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

struct StartPageContent {
    struct Site {
        std::string name;
        std::string key; // "Ctrl+1"; empty when no key selects it
    };
    std::vector<Site> sites;
    std::string settingsPath;
    bool readsClipboard = true; // a word copied elsewhere is taken when the user comes back
};

class StartPage {
public:
    // Opens a file or a folder on the desktop (tests put a recorder here).
    using Opener = std::function<void(const std::string& path)>;

    explicit StartPage(WebKitWebView* view);
    ~StartPage();
    StartPage(const StartPage&) = delete;
    StartPage& operator=(const StartPage&) = delete;

    // Shows the page once the window's start has been handled, unless the view has been sent to a page by then
    // (a word handed over at the start, or a look-up at any time before). Shown once at most.
    void showSoon(std::function<StartPageContent()> content);
    void setOpeners(Opener textFile, Opener folder);
    // In the view's policy chain: a click on the start page's own buttons opens the settings file or its folder and
    // goes nowhere; everything else is left to the next policy.
    bool decide(WebKitPolicyDecision* decision, int type);

    static std::string pageHtml(const StartPageContent& content);
    // The desktop's text editor (the program for plain text) with the file.
    static void openInTextEditor(const std::string& path);
    // The desktop's file manager with the folder.
    static void openFolder(const std::string& path);

private:
    WebKitWebView* view_;
    sigc::connection soon_;
    bool sentAway_ = false; // the view has been sent to a page, this one included
    std::string settingsPath_;
    Opener openTextFile_;
    Opener openFolder_;
};
