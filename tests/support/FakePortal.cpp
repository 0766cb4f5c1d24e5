#include "support/FakePortal.h"

#include <gtest/gtest.h>

namespace {
const char* const shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

const char* const introspection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="request_handle" direction="out"/>
    </method>
    <method name="ConfigureShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// The sender's unique name as the portal puts it into object paths.
std::string pathPart(const char* sender)
{
    std::string part = sender + 1;
    for (char& c : part)
        if (c == '.')
            c = '_';
    return part;
}

std::string tokenIn(GVariant* options, const char* key)
{
    const char* token = nullptr;
    return g_variant_lookup(options, key, "&s", &token) ? token : "";
}
}

FakePortal::FakePortal(const std::string& busAddress, unsigned version)
    : version_(version), object_(busAddress, introspection, vtable_, this)
{
}

FakePortal::~FakePortal() = default;

const GDBusInterfaceVTable FakePortal::vtable_ = {methodCalled, propertyRead, nullptr, {}};

void FakePortal::failWithError(const std::string& method, const std::string& errorName) { errors_[method] = errorName; }

void FakePortal::respondWith(const std::string& method, unsigned response) { responses_[method] = response; }

std::vector<FakePortal::Call> FakePortal::callsOf(const std::string& method) const
{
    std::vector<Call> found;
    for (const Call& call : calls_)
        if (call.method == method)
            found.push_back(call);
    return found;
}

void FakePortal::methodCalled(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self)
{
    static_cast<FakePortal*>(self)->answer(method, sender, parameters, invocation);
}

GVariant* FakePortal::propertyRead(GDBusConnection*, const char*, const char*, const char*, const char* property,
    GError**, gpointer self)
{
    return g_strcmp0(property, "version") == 0 ? g_variant_new_uint32(static_cast<FakePortal*>(self)->version_) : nullptr;
}

void FakePortal::answer(const std::string& method, const char* sender, GVariant* parameters,
    GDBusMethodInvocation* invocation)
{
    gchar* printed = g_variant_print(parameters, FALSE);
    calls_.push_back({method, printed});
    g_free(printed);
    if (auto error = errors_.find(method); error != errors_.end()) {
        g_dbus_method_invocation_return_dbus_error(invocation, error->second.c_str(), "refused by the test");
        return;
    }
    if (method == "ConfigureShortcuts") {
        g_dbus_method_invocation_return_value(invocation, nullptr);
        return;
    }
    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    const std::string request = std::string(PortalObject::path) + "/request/" + pathPart(sender) + "/" + tokenIn(options, "handle_token");
    const auto code = responses_.find(method);
    const unsigned response = code == responses_.end() ? 0 : code->second;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    if (response == 0 && method == "CreateSession") {
        session_ = std::string(PortalObject::path) + "/session/" + pathPart(sender) + "/" + tokenIn(options, "session_handle_token");
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(session_.c_str()));
    } else if (response == 0 && method == "BindShortcuts") {
        GVariant* shortcuts = g_variant_get_child_value(parameters, 1);
        GVariantIter iter;
        g_variant_iter_init(&iter, shortcuts);
        const char* id = nullptr;
        GVariant* properties = nullptr;
        while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
            bound_.push_back(id);
            g_variant_unref(properties);
        }
        g_variant_unref(shortcuts);
        g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutsAsBound());
    } else if (response == 0 && method == "ListShortcuts") {
        g_variant_builder_add(&results, "{sv}", "shortcuts", shortcutsAsBound());
    }
    g_variant_unref(options);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    g_dbus_connection_emit_signal(object_.connection(), sender, request.c_str(), "org.freedesktop.portal.Request", "Response",
        g_variant_new("(ua{sv})", response, &results), nullptr);
}

GVariant* FakePortal::shortcutsAsBound() const
{
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const std::string& id : bound_) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(trigger_.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", id.c_str(), &properties);
    }
    return g_variant_builder_end(&shortcuts);
}

void FakePortal::activate(const std::string& shortcutId, const std::string& activationToken, const std::string& session)
{
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (!activationToken.empty())
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(activationToken.c_str()));
    const std::string handle = session.empty() ? session_ : session;
    g_dbus_connection_emit_signal(object_.connection(), nullptr, PortalObject::path, shortcutsInterface, "Activated",
        g_variant_new("(ost@a{sv})", handle.c_str(), shortcutId.c_str(), guint64(g_get_real_time() / 1000),
            g_variant_builder_end(&options)),
        nullptr);
    g_dbus_connection_flush_sync(object_.connection(), nullptr, nullptr);
}

void FakePortal::changeTrigger(const std::string& shortcutId, const std::string& trigger)
{
    trigger_ = trigger;
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "trigger_description", g_variant_new_string(trigger.c_str()));
    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcutId.c_str(), &properties);
    g_dbus_connection_emit_signal(object_.connection(), nullptr, PortalObject::path, shortcutsInterface, "ShortcutsChanged",
        g_variant_new("(oa(sa{sv}))", session_.c_str(), &shortcuts), nullptr);
    g_dbus_connection_flush_sync(object_.connection(), nullptr, nullptr);
}
