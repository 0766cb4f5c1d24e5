#pragma once
// Stand-ins for services on a test's session bus: one interface served at an object from a connection of its
// own, which owns the service's name once the constructor returns. The fakes of the desktop portal's interfaces
// (PortalObject) and of the program's running start are built on it.
#include <gio/gio.h>

#include <string>

class OwnedBusObject {
public:
    // introspection: a node with the one interface; vtable's calls get self.
    OwnedBusObject(const std::string& busAddress, const char* name, const char* path, const char* introspection,
        const GDBusInterfaceVTable& vtable, gpointer self);
    ~OwnedBusObject() { close(); }
    OwnedBusObject(const OwnedBusObject&) = delete;
    OwnedBusObject& operator=(const OwnedBusObject&) = delete;

    // Null when the test's bus could not be reached (the test has failed then).
    GDBusConnection* connection() const { return connection_; }
    // Ends the service now: the object goes, the connection closes and the name is free.
    void close();

private:
    GDBusConnection* connection_ = nullptr;
    unsigned registration_ = 0;
};

class PortalObject : public OwnedBusObject {
public:
    static constexpr const char* path = "/org/freedesktop/portal/desktop";

    PortalObject(const std::string& busAddress, const char* introspection, const GDBusInterfaceVTable& vtable,
        gpointer self)
        : OwnedBusObject(busAddress, "org.freedesktop.portal.Desktop", path, introspection, vtable, self)
    {
    }
};
