#include "app/XfceKeybinding.h"

#include "app/AcceleratorText.h"

#include <gio/gio.h>

#include <map>
#include <stdexcept>

namespace {
const std::string commandsBase = "/commands/custom";
const std::string windowManagerBase = "/xfwm4/custom";

GVariant* callXfconf(GDBusConnection* bus, const char* method, GVariant* parameters, const char* replyType)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
        method, parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        const std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("Xfce の設定 (xfconfd) に届きません: " + message);
    }
    return reply;
}

// The string properties under base, by their key (the part after base); none when there are none yet.
std::map<std::string, std::string> stringsUnder(GDBusConnection* bus, const std::string& base)
{
    std::map<std::string, std::string> found;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
        "GetAllProperties", g_variant_new("(ss)", XfceKeybinding::channel, base.c_str()), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        // An empty base is answered with an error of xfconf's own.
        const bool empty = g_dbus_error_is_remote_error(error);
        const std::string message = error->message;
        g_error_free(error);
        if (empty)
            return found;
        throw std::runtime_error("Xfce の設定 (xfconfd) に届きません: " + message);
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const char* name = nullptr;
    GVariant* value = nullptr;
    const std::size_t prefix = base.size() + 1;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && std::string(name).size() > prefix)
            found[std::string(name).substr(prefix)] = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
    }
    g_variant_unref(properties);
    g_variant_unref(reply);
    return found;
}
}

XfceKeybinding::XfceKeybinding(std::string command, GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), command_(std::move(command))
{
}

XfceKeybinding::~XfceKeybinding() { g_object_unref(bus_); }

std::string XfceKeybinding::binding() const
{
    for (const auto& [key, command] : stringsUnder(bus_, commandsBase))
        if (command == command_)
            return key;
    return std::string();
}

std::string XfceKeybinding::usedBy(const std::string& accelerator) const
{
    for (const auto& [key, command] : stringsUnder(bus_, commandsBase))
        if (command != command_ && sameAccelerator(key, accelerator))
            return command;
    for (const auto& [key, action] : stringsUnder(bus_, windowManagerBase))
        if (sameAccelerator(key, accelerator))
            return "ウィンドウマネージャー (" + action + ")";
    return std::string();
}

void XfceKeybinding::write(const std::string& accelerator)
{
    for (const auto& [key, command] : stringsUnder(bus_, commandsBase))
        if (command == command_ && key != accelerator)
            g_variant_unref(callXfconf(bus_, "ResetProperty",
                g_variant_new("(ssb)", channel, (commandsBase + "/" + key).c_str(), FALSE), nullptr));
    g_variant_unref(callXfconf(bus_, "SetProperty",
        g_variant_new("(ssv)", channel, (commandsBase + "/" + accelerator).c_str(), g_variant_new_string(command_.c_str())),
        nullptr));
}
