#include "support/RunningStartStandIn.h"

#include "support/Loop.h"
#include "support/PortalObject.h"

#include <gtest/gtest.h>

#include <utility>

namespace {
constexpr const char* name = "org.wordlark.Wordlark";
constexpr const char* path = "/org/wordlark/Wordlark";
// What a later start asks of GApplication's primary instance.
constexpr const char* introspection = "<node><interface name='org.gtk.Application'><method name='CommandLine'><arg type='o' direction='in'/>"
    "<arg type='aay' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='out'/></method>"
    "</interface></node>";
}

const GDBusInterfaceVTable RunningStartStandIn::vtable{RunningStartStandIn::onCall, nullptr, nullptr, {}};

RunningStartStandIn::RunningStartStandIn(const std::string& busAddress)
    : service_(busAddress, name, path, introspection, vtable, this)
{
}

RunningStartStandIn::~RunningStartStandIn()
{
    if (pending_)
        answer(0, "");
    end();
}

void RunningStartStandIn::onCall(GDBusConnection*, const char* sender, const char*, const char*, const char*,
    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data)
{
    auto* self = static_cast<RunningStartStandIn*>(data);
    const char* linePath = nullptr;
    GVariant* arguments = nullptr;
    GVariant* platform = nullptr;
    g_variant_get(parameters, "(&o@aay@a{sv})", &linePath, &arguments, &platform);
    self->line_ = {};
    GVariantIter iter;
    g_variant_iter_init(&iter, arguments);
    while (GVariant* argument = g_variant_iter_next_value(&iter)) {
        self->line_.arguments.emplace_back(g_variant_get_bytestring(argument));
        g_variant_unref(argument);
    }
    const char* text = nullptr;
    if (g_variant_lookup(platform, "cwd", "^&ay", &text))
        self->line_.workingFolder = text;
    if (g_variant_lookup(platform, "desktop-startup-id", "&s", &text))
        self->line_.startupId = text;
    g_variant_unref(arguments);
    g_variant_unref(platform);
    self->sender_ = sender;
    self->linePath_ = linePath;
    self->pending_ = invocation;
}

bool RunningStartStandIn::waitForLine(int timeoutMs)
{
    return runUntil([this] { return pending_ != nullptr; }, timeoutMs);
}

void RunningStartStandIn::answer(int exitCode, const std::string& printed)
{
    ASSERT_TRUE(pending_) << "no line to answer";
    if (!printed.empty()) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(service_.connection(), sender_.c_str(), linePath_.c_str(),
            "org.gtk.private.CommandLine", "Print", g_variant_new("(s)", printed.c_str()), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
        EXPECT_TRUE(reply) << error->message;
        if (reply)
            g_variant_unref(reply);
        g_clear_error(&error);
    }
    g_dbus_method_invocation_return_value(std::exchange(pending_, nullptr), g_variant_new("(i)", exitCode));
    g_dbus_connection_flush_sync(service_.connection(), nullptr, nullptr);
}

void RunningStartStandIn::refuse(const char* errorName, const char* message)
{
    ASSERT_TRUE(pending_) << "no line to refuse";
    g_dbus_method_invocation_return_dbus_error(std::exchange(pending_, nullptr), errorName, message);
    g_dbus_connection_flush_sync(service_.connection(), nullptr, nullptr);
}

void RunningStartStandIn::end()
{
    if (pending_)
        g_object_unref(std::exchange(pending_, nullptr)); // never answered
    service_.close();
}
