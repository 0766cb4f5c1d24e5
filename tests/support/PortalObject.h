#pragma once
// One interface of the desktop portal, served at its object on a test's session bus from a connection of its
// own, which owns the portal's name (org.freedesktop.portal.Desktop) once the constructor returns. The fakes
// of the portal's interfaces are built on it.
#include <gio/gio.h>

#include <string>

// A connection of the test's own to the bus at busAddress, for a stand-in that owns a name there; null, and the
// test failed, when the bus cannot be reached. The caller unrefs it.
GDBusConnection* connectToBus(const std::string& busAddress);

class PortalObject {
public:
    static constexpr const char* path = "/org/freedesktop/portal/desktop";

    // introspection: a node with the one interface; vtable's calls get self.
    PortalObject(const std::string& busAddress, const char* introspection, const GDBusInterfaceVTable& vtable,
        gpointer self);
    ~PortalObject();
    PortalObject(const PortalObject&) = delete;
    PortalObject& operator=(const PortalObject&) = delete;

    GDBusConnection* connection() const { return connection_; }

private:
    GDBusConnection* connection_ = nullptr;
    unsigned registration_ = 0;
};
