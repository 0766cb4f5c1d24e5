#pragma once
// The desktop's Settings portal as a service on a test's session bus, holding one value: color-scheme of
// org.freedesktop.appearance. Version 1 has Read only, whose answer wraps the value in one more variant, as
// Debian 12's portal does; version 2 adds ReadOne. Served by the test's main loop.
#include "support/PortalObject.h"

#include <string>
#include <vector>

class FakeSettingsPortal {
public:
    // Owns org.freedesktop.portal.Desktop on the bus at busAddress once it returns.
    FakeSettingsPortal(const std::string& busAddress, unsigned version, unsigned colorScheme);
    ~FakeSettingsPortal();
    FakeSettingsPortal(const FakeSettingsPortal&) = delete;
    FakeSettingsPortal& operator=(const FakeSettingsPortal&) = delete;

    // The methods called so far, in order.
    const std::vector<std::string>& calls() const { return calls_; }
    // Takes the new value and emits SettingChanged.
    void change(unsigned colorScheme);

private:
    static void methodCalled(GDBusConnection*, const char*, const char*, const char*, const char* method,
        GVariant* parameters, GDBusMethodInvocation* invocation, void* self);
    static GVariant* propertyRead(GDBusConnection*, const char*, const char*, const char*, const char* property,
        GError** error, void* self);

    static const GDBusInterfaceVTable vtable_;
    unsigned version_;
    unsigned colorScheme_;
    std::vector<std::string> calls_;
    PortalObject object_; // last: it serves the members above
};
