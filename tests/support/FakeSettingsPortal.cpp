#include "support/FakeSettingsPortal.h"

#include <gtest/gtest.h>

namespace {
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
    : version_(version), colorScheme_(colorScheme),
      object_(busAddress, introspection, vtable_, this)
{
}

FakeSettingsPortal::~FakeSettingsPortal() = default;

const GDBusInterfaceVTable FakeSettingsPortal::vtable_ = {methodCalled, propertyRead, nullptr, {}};

void FakeSettingsPortal::change(unsigned colorScheme)
{
    colorScheme_ = colorScheme;
    g_dbus_connection_emit_signal(object_.connection(), nullptr, PortalObject::path, settingsInterface, "SettingChanged",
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
