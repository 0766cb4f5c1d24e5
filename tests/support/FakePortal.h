#pragma once
// The desktop's global shortcuts portal as a service on a test's session bus: it owns the portal's name,
// records every call, answers requests through their Response signal as the real portal does, and emits
// Activated when told to. Served by the test's main loop.
#include <map>
#include <string>
#include <vector>

#include "support/PortalObject.h"

#include <gio/gio.h>

class FakePortal {
public:
    struct Call {
        std::string method;
        std::string parameters; // as GVariant prints them
    };

    // Owns org.freedesktop.portal.Desktop on the bus at busAddress once it returns.
    FakePortal(const std::string& busAddress, unsigned version = 1);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // How a method answers from now on: a D-Bus error with this name, or a Response with this code (0 is
    // success, 1 cancelled, 2 failed).
    void failWithError(const std::string& method, const std::string& errorName);
    void respondWith(const std::string& method, unsigned response);
    // The key the desktop reports for every bound shortcut.
    void setTrigger(const std::string& description) { trigger_ = description; }

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<Call> callsOf(const std::string& method) const;
    // The ids of the shortcuts bound so far.
    const std::vector<std::string>& boundShortcuts() const { return bound_; }
    // The session handle given to the last CreateSession; empty before.
    const std::string& session() const { return session_; }

    // Emits Activated for the shortcut in the current session (or the given one), with an activation token
    // unless it is empty.
    void activate(const std::string& shortcutId, const std::string& activationToken = "",
        const std::string& session = "");
    // Emits ShortcutsChanged with the shortcut now on trigger.
    void changeTrigger(const std::string& shortcutId, const std::string& trigger);

private:
    static void methodCalled(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
    static GVariant* propertyRead(GDBusConnection*, const char*, const char*, const char*, const char* property,
        GError** error, gpointer self);
    void answer(const std::string& method, const char* sender, GVariant* parameters, GDBusMethodInvocation* invocation);
    GVariant* shortcutsAsBound() const;

    static const GDBusInterfaceVTable vtable_;
    unsigned version_;
    std::map<std::string, std::string> errors_;
    std::map<std::string, unsigned> responses_;
    std::string trigger_ = "Ctrl+Alt+W";
    std::vector<Call> calls_;
    std::vector<std::string> bound_;
    std::string session_;
    PortalObject object_; // last: it serves the members above
};
