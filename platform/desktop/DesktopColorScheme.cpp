#include "platform/desktop/DesktopColorScheme.h"

#include <gio/gio.h>

#include <string>

namespace {
const char* const portalName = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const settingsInterface = "org.freedesktop.portal.Settings";
const char* const appearanceNamespace = "org.freedesktop.appearance";
const char* const colorSchemeKey = "color-scheme";
const char* const gnomeInterfaceSchema = "org.gnome.desktop.interface";

// Read gives the value inside one more variant than ReadOne and SettingChanged do: take off every wrapping.
GVariant* unwrapped(GVariant* value)
{
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}

DesktopColorScheme::Preference ofVariant(GVariant* value)
{
    GVariant* inner = unwrapped(value);
    const auto preference = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)
        ? DesktopColorScheme::ofPortalValue(g_variant_get_uint32(inner))
        : DesktopColorScheme::Preference::None;
    g_variant_unref(inner);
    return preference;
}

DesktopColorScheme::Preference ofGnomeNick(const std::string& nick)
{
    if (nick == "prefer-dark")
        return DesktopColorScheme::Preference::Dark;
    if (nick == "prefer-light")
        return DesktopColorScheme::Preference::Light;
    return DesktopColorScheme::Preference::None;
}
}

struct DesktopColorScheme::State {
    State(GDBusConnection* bus, GSettingsBackend* backend)
        : connection(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr),
          settingsBackend(backend ? static_cast<GSettingsBackend*>(g_object_ref(backend)) : nullptr),
          cancellable(g_cancellable_new())
    {
    }

    ~State()
    {
        g_cancellable_cancel(cancellable);
        if (subscription)
            g_dbus_connection_signal_unsubscribe(connection, subscription);
        if (gnomeSettings) {
            g_signal_handlers_disconnect_by_data(gnomeSettings, this);
            g_object_unref(gnomeSettings);
        }
        g_object_unref(cancellable);
        if (settingsBackend)
            g_object_unref(settingsBackend);
        if (connection)
            g_object_unref(connection);
    }

    void set(Preference value)
    {
        if (value == preference)
            return;
        preference = value;
        changed.emit();
    }

    // Calls the portal; done sees the reply, or null after an error. A cancelled call never reaches its state.
    void callPortal(const char* interface, const char* method, GVariant* parameters, const GVariantType* replyType,
        void (*done)(State*, GVariant*))
    {
        struct Call {
            State* state;
            void (*done)(State*, GVariant*);
        };
        g_dbus_connection_call(connection, portalName, portalPath, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                const std::unique_ptr<Call> call(static_cast<Call*>(data));
                GError* error = nullptr;
                GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;
                }
                g_clear_error(&error);
                call->done(call->state, reply);
                if (reply)
                    g_variant_unref(reply);
            },
            new Call{this, done});
    }

    void askPortal()
    {
        subscription = g_dbus_connection_signal_subscribe(connection, portalName, settingsInterface, "SettingChanged",
            portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this, nullptr);
        callPortal("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", settingsInterface, "version"),
            G_VARIANT_TYPE("(v)"), [](State* self, GVariant* reply) {
                // A portal that names no version has Read only; without any portal, Read fails too.
                unsigned version = 1;
                if (reply) {
                    GVariant* value = nullptr;
                    g_variant_get(reply, "(v)", &value);
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                        version = g_variant_get_uint32(value);
                    g_variant_unref(value);
                }
                self->callPortal(settingsInterface, version >= 2 ? "ReadOne" : "Read",
                    g_variant_new("(ss)", appearanceNamespace, colorSchemeKey), G_VARIANT_TYPE("(v)"),
                    [](State* self, GVariant* reply) {
                        if (!reply) {
                            self->readGnomeSettings(); // no portal, or one without the appearance settings
                            return;
                        }
                        GVariant* value = nullptr;
                        g_variant_get(reply, "(v)", &value);
                        self->set(ofVariant(value));
                        g_variant_unref(value);
                    });
            });
    }

    static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
        GVariant* parameters, gpointer data)
    {
        const char* space = nullptr;
        const char* key = nullptr;
        GVariant* value = nullptr;
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        if (g_strcmp0(space, appearanceNamespace) == 0 && g_strcmp0(key, colorSchemeKey) == 0)
            static_cast<State*>(data)->set(ofVariant(value));
        g_variant_unref(value);
    }

    void readGnomeSettings()
    {
        if (gnomeSettings)
            return;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, gnomeInterfaceSchema, TRUE) : nullptr;
        if (!schema)
            return;
        if (g_settings_schema_has_key(schema, colorSchemeKey)) {
            gnomeSettings = g_settings_new_full(schema, settingsBackend, nullptr);
            g_signal_connect(gnomeSettings, "changed::color-scheme", G_CALLBACK(onGnomeChanged), this);
            onGnomeChanged(gnomeSettings, colorSchemeKey, this);
        }
        g_settings_schema_unref(schema);
    }

    static void onGnomeChanged(GSettings* settings, const char*, gpointer data)
    {
        gchar* nick = g_settings_get_string(settings, colorSchemeKey);
        static_cast<State*>(data)->set(ofGnomeNick(nick ? nick : ""));
        g_free(nick);
    }

    GDBusConnection* connection;
    GSettingsBackend* settingsBackend;
    GCancellable* cancellable;
    guint subscription = 0;
    GSettings* gnomeSettings = nullptr;
    Preference preference = Preference::None;
    sigc::signal<void()> changed;
};

DesktopColorScheme::DesktopColorScheme(GDBusConnection* connection, GSettingsBackend* settingsBackend)
    : state_(std::make_unique<State>(connection, settingsBackend))
{
}

DesktopColorScheme::~DesktopColorScheme() = default;

void DesktopColorScheme::start()
{
    if (state_->connection)
        state_->askPortal();
    else
        state_->readGnomeSettings();
}

DesktopColorScheme::Preference DesktopColorScheme::preference() const { return state_->preference; }

sigc::signal<void()>& DesktopColorScheme::signalChanged() { return state_->changed; }

DesktopColorScheme::Preference DesktopColorScheme::ofPortalValue(unsigned value)
{
    switch (value) {
    case 1: return Preference::Dark;
    case 2: return Preference::Light;
    default: return Preference::None;
    }
}
