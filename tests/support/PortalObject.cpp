#include "support/PortalObject.h"

#include <gtest/gtest.h>

GDBusConnection* connectToBus(const std::string& busAddress)
{
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection) {
        ADD_FAILURE() << "cannot reach the test's bus: " << error->message;
        g_error_free(error);
    }
    return connection;
}

PortalObject::PortalObject(
    const std::string& busAddress, const char* introspection, const GDBusInterfaceVTable& vtable, gpointer self)
{
    connection_ = connectToBus(busAddress);
    if (!connection_)
        return;
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    registration_ = g_dbus_connection_register_object(connection_, path, node->interfaces[0], &vtable, self, nullptr, &error);
    g_dbus_node_info_unref(node);
    EXPECT_NE(0u, registration_) << (error ? error->message : "");
    g_clear_error(&error);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    EXPECT_TRUE(reply) << (error ? error->message : "");
    if (reply)
        g_variant_unref(reply);
    g_clear_error(&error);
}

PortalObject::~PortalObject()
{
    if (!connection_)
        return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}
