#include "support/PortalObject.h"

#include <gtest/gtest.h>

OwnedBusObject::OwnedBusObject(const std::string& busAddress, const char* name, const char* path,
    const char* introspection, const GDBusInterfaceVTable& vtable, gpointer self)
{
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!connection_) {
        ADD_FAILURE() << "cannot reach the test's bus: " << error->message;
        g_error_free(error);
        return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    registration_ = g_dbus_connection_register_object(connection_, path, node->interfaces[0], &vtable, self, nullptr, &error);
    g_dbus_node_info_unref(node);
    EXPECT_NE(0u, registration_) << (error ? error->message : "");
    g_clear_error(&error);
    GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    EXPECT_EQ(1u, result) << "the name " << name << " is not ours: " << (error ? error->message : "");
    g_clear_error(&error);
}

void OwnedBusObject::close()
{
    if (!connection_)
        return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_clear_object(&connection_);
}
