#include "support/FakeSettingsPortal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace {
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const settingsInterface = "org.freedesktop.portal.Settings";

const char* const introspection = R"xml(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";
}

FakeSettingsPortal::FakeSettingsPortal(const std::string& busAddress, unsigned version, unsigned colorScheme)
    : version_(version), colorScheme_(colorScheme)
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
    static const GDBusInterfaceVTable vtable = {methodCalled, propertyRead, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, portalPath, node->interfaces[0], &vtable, this,
        nullptr, &error);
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

FakeSettingsPortal::~FakeSettingsPortal()
{
    if (!connection_)
        return;
    g_dbus_connection_unregister_object(connection_, registration_);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
}

void FakeSettingsPortal::change(unsigned colorScheme)
{
    colorScheme_ = colorScheme;
    g_dbus_connection_emit_signal(connection_, nullptr, portalPath, settingsInterface, "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(colorScheme)),
        nullptr);
}

void FakeSettingsPortal::methodCalled(GDBusConnection*, const char*, const char*, const char*, const char* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, void* data)
{
    auto* self = static_cast<FakeSettingsPortal*>(data);
    self->calls_.push_back(method);
    const char* space = nullptr;
    const char* key = nullptr;
    g_variant_get(parameters, "(&s&s)", &space, &key);
    const bool known = g_strcmp0(space, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0;
    if (!known || (g_strcmp0(method, "ReadOne") == 0 && self->version_ < 2)) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
        return;
    }
    GVariant* value = g_variant_new_uint32(self->colorScheme_);
    if (g_strcmp0(method, "Read") == 0)
        value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

GVariant* FakeSettingsPortal::propertyRead(GDBusConnection*, const char*, const char*, const char*,
    const char* property, GError**, void* self)
{
    return g_strcmp0(property, "version") == 0 ? g_variant_new_uint32(static_cast<FakeSettingsPortal*>(self)->version_)
                                               : nullptr;
}
