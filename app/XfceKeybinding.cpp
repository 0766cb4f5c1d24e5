/*
 * Talks to xfconfd with blocking D-Bus calls and keeps no copy of the shortcuts. The queries and
 * the write each fetch the string properties under a base path afresh through one reader, which
 * strips that path so that the rest is the key, and then compare the values with the command.
 * Changes go out through a second helper, which turns a failed call into an exception.
 */
#include "app/XfceKeybinding.h"

#include "app/AcceleratorText.h"

#include <gio/gio.h>

#include <map>
#include <stdexcept>

namespace {
const std::string commandsBase = "/commands/custom";
const std::string windowManagerBase = "/xfwm4/custom";

// Waits at most 5000 ms for the answer. The call consumes the floating parameters, so callers
// build them inline and free nothing.
void callXfconf(GDBusConnection* bus, const char* method, GVariant* parameters)
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf",
        "org.xfce.Xfconf", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply)
        throw std::runtime_error(std::string("Xfce の設定 (xfconfd) に届きません: ") + error->message);
}

// The string properties under base, by their key (the part after base); none when there are none yet.
std::map<std::string, std::string> stringsUnder(GDBusConnection* bus, const std::string& base)
{
    std::map<std::string, std::string> found;
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_sync(bus, "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf",
        "GetAllProperties", g_variant_new("(ss)", XfceKeybinding::channel, base.c_str()), G_VARIANT_TYPE("(a{sv})"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        // An empty base is answered with an error of xfconf's own.
        if (g_dbus_error_is_remote_error(error))
            return found;
        throw std::runtime_error(std::string("Xfce の設定 (xfconfd) に届きません: ") + error->message);
    }
    g_autoptr(GVariant) properties = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const char* name = nullptr;
    GVariant* next = nullptr;
    // The slash counts too: "/commands/custom" has 16 characters, so the key starts at index 17.
    // The size test below keeps substr from yielding an empty key.
    const std::size_t prefix = base.size() + 1;
    while (g_variant_iter_next(&iter, "{&sv}", &name, &next)) {
        g_autoptr(GVariant) value = next;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && std::string(name).size() > prefix)
            found[std::string(name).substr(prefix)] = g_variant_get_string(value, nullptr);
    }
    return found;
}
}

XfceKeybinding::XfceKeybinding(std::string command, GDBusConnection* bus)
    : bus_(GObjectRef<GDBusConnection>::share(bus)), command_(std::move(command))
{
}

std::string XfceKeybinding::binding() const
{
    // If several keys run the command, the map's order decides: the first in byte order is
    // returned.
    for (const auto& [key, command] : stringsUnder(bus_.get(), commandsBase))
        if (command == command_)
            return key;
    return std::string();
}

std::string XfceKeybinding::usedBy(const std::string& accelerator) const
{
    // Our own command is passed over, so choosing its present key again is no conflict here.
    for (const auto& [key, command] : stringsUnder(bus_.get(), commandsBase))
        if (command != command_ && sameAccelerator(key, accelerator))
            return command;
    for (const auto& [key, action] : stringsUnder(bus_.get(), windowManagerBase))
        if (sameAccelerator(key, accelerator))
            return "ウィンドウマネージャー (" + action + ")";
    return std::string();
}

void XfceKeybinding::write(const std::string& accelerator)
{
    // Runs over a fetched copy, so the resets do not disturb the loop. FALSE limits each reset to
    // that one property.
    for (const auto& [key, command] : stringsUnder(bus_.get(), commandsBase))
        if (command == command_ && key != accelerator)
            callXfconf(bus_.get(), "ResetProperty",
                g_variant_new("(ssb)", channel, (commandsBase + "/" + key).c_str(), FALSE));
    callXfconf(bus_.get(), "SetProperty",
        g_variant_new("(ssv)", channel, (commandsBase + "/" + accelerator).c_str(), g_variant_new_string(command_.c_str())));
}
