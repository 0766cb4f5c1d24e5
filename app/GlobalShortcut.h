#pragma once
// The key that looks the selected word up from any program, through the desktop's global shortcuts portal
// (org.freedesktop.portal.GlobalShortcuts), spoken to with GDBus: Debian 12's libportal has no such portal.
// Everything is asynchronous, so nothing waits for the portal before the first page.
#include <sigc++/signal.h>

#include <memory>
#include <string>

typedef struct _GDBusConnection GDBusConnection;

class GlobalShortcut {
public:
    // The shortcut as the program binds it.
    static constexpr const char* shortcutId = "look-up-selection";
    static constexpr const char* description = "選択した語を調べる";
    static constexpr const char* preferredTrigger = "CTRL+ALT+w";

    // On the session bus connection (held while this lives); nothing is asked before start().
    explicit GlobalShortcut(GDBusConnection* connection);
    ~GlobalShortcut();
    GlobalShortcut(const GlobalShortcut&) = delete;
    GlobalShortcut& operator=(const GlobalShortcut&) = delete;

    // Asks for the portal, makes a session and binds the shortcut. Without the portal nothing is said; a
    // portal that refuses or fails is one line on standard error.
    void start();

    // Whether the shortcut is bound in a session of the portal.
    bool bound() const;
    // The portal interface's version (0 while unknown or without the portal).
    unsigned version() const;
    // The key as the desktop names it ("Ctrl+Alt+W"); empty while none is set or known.
    const std::string& trigger() const;
    // Asks the portal for the key again (ListShortcuts); signalChanged follows the answer.
    void refreshTrigger();
    // Opens the desktop's own dialog for the shortcut (portal version 2 and later); false when there is none.
    bool configure(const std::string& parentWindow, const std::string& activationToken);

    // The key was pressed: the activation token to bring the window forward with, empty when none was given.
    sigc::signal<void(const std::string&)>& signalActivated();
    // bound() or trigger() changed.
    sigc::signal<void()>& signalChanged();

private:
    struct State;
    std::unique_ptr<State> state_;
};
