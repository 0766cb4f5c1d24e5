/*
 * Finds out whether the desktop prefers dark or light and keeps that answer current. start() picks
 * the source: with a bus connection it subscribes to the portal's change signal, asks for the
 * Settings version, then reads the value with the method that version has; without a connection,
 * or when that read fails, it turns to GNOME's settings. Values from either source go through
 * State::set, which stores them and tells listeners only of a real change. The callbacks carry a
 * bare State pointer, so its destructor has to silence them before the members go.
 */
#include "platform/desktop/DesktopColorScheme.h"

#include "platform/gobject/GObjectRef.h"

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
    // The caller owns the result; each round releases the outer value and keeps the inner one. For
    // dark, Read leaves a variant holding uint32 1 once its (v) is opened, so one round gives
    // uint32 1; ReadOne leaves uint32 1 itself and the loop does not run.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        g_autoptr(GVariant) outer = inner;
        inner = g_variant_get_variant(outer);
    }
    return inner;
}

DesktopColorScheme::Preference ofVariant(GVariant* value)
{
    g_autoptr(GVariant) inner = unwrapped(value);
    // g_variant_get_uint32 may only be called on that exact type, so a value of another type
    // counts as no preference.
    return g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)
        ? DesktopColorScheme::ofPortalValue(g_variant_get_uint32(inner))
        : DesktopColorScheme::Preference::None;
}

// The match is exact: "default", an empty string or a nick not listed here gives None.
DesktopColorScheme::Preference ofGnomeNick(const std::string& nick)
{
    if (nick == "prefer-dark")
        return DesktopColorScheme::Preference::Dark;
    if (nick == "prefer-light")
        return DesktopColorScheme::Preference::Light;
    return DesktopColorScheme::Preference::None;
}
}

// Its address is handed to callbacks as their data, so it stays in one place on the heap for as
// long as its owner lives.
struct DesktopColorScheme::State {
    State(GDBusConnection* bus, GSettingsBackend* backend)
        : connection(GObjectRef<GDBusConnection>::share(bus)), settingsBackend(GObjectRef<GSettingsBackend>::share(backend)),
          cancellable(GObjectRef<GCancellable>::adopt(g_cancellable_new()))
    {
    }

    ~State()
    {
        // Replies still under way arrive after this object is gone; cancelling makes them finish
        // with G_IO_ERROR_CANCELLED, which callPortal's callback checks before it uses the state.
        g_cancellable_cancel(cancellable.get());
        if (subscription)
            g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
        if (gnomeSettings)
            g_signal_handlers_disconnect_by_data(gnomeSettings.get(), this);
    }

    void set(Preference value)
    {
        // The first answer is dropped here too when it is None, the starting value, so listeners
        // hear nothing until a preference is stated.
        if (value == preference)
            return;
        // Stored before the signal, because listeners read the new value back through
        // preference().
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
        // A reply that does not have replyType is reported as an error, so done may unpack
        // whatever it gets without checking the outer type. The floating parameters are consumed
        // by the call, and -1 means GDBus's default timeout.
        g_dbus_connection_call(connection.get(), portalName, portalPath, interface, method, parameters, replyType,
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                // Owns the Call on each way out, the cancelled one included.
                const std::unique_ptr<Call> call(static_cast<Call*>(data));
                g_autoptr(GError) error = nullptr;
                g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    return;
                call->done(call->state, reply);
            },
            new Call{this, done});
    }

    void askPortal()
    {
        // Subscribed before the value is asked for, so a change made between the two is not
        // missed. The namespace is matched against the signal's first argument, which keeps
        // changes in other namespaces away.
        subscription = g_dbus_connection_signal_subscribe(connection.get(), portalName, settingsInterface, "SettingChanged",
            portalPath, appearanceNamespace, G_DBUS_SIGNAL_FLAGS_NONE, onSettingChanged, this, nullptr);
        callPortal("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", settingsInterface, "version"),
            G_VARIANT_TYPE("(v)"), [](State* self, GVariant* reply) {
                // A portal that names no version has Read only; without any portal, Read fails too.
                unsigned version = 1;
                if (reply) {
                    g_autoptr(GVariant) value = nullptr;
                    g_variant_get(reply, "(v)", &value);
                    if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                        version = g_variant_get_uint32(value);
                }
                // Asked only once the version call has ended, well or badly: version 2 calls
                // ReadOne, while 1 or a failed call leads to Read.
                self->callPortal(settingsInterface, version >= 2 ? "ReadOne" : "Read",
                    g_variant_new("(ss)", appearanceNamespace, colorSchemeKey), G_VARIANT_TYPE("(v)"),
                    [](State* self, GVariant* reply) {
                        if (!reply) {
                            self->readGnomeSettings(); // no portal, or one without the appearance settings
                            return;
                        }
                        g_autoptr(GVariant) value = nullptr;
                        g_variant_get(reply, "(v)", &value);
                        self->set(ofVariant(value));
                    });
            });
    }

    static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
        GVariant* parameters, gpointer data)
    {
        const char* space = nullptr;
        const char* key = nullptr;
        g_autoptr(GVariant) value = nullptr;
        // g_variant_get needs a format that fits the value, so a signal with other arguments is
        // ignored first.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
            return;
        // space and key point into parameters and are not freed; value is a reference of its own,
        // released on return.
        g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
        // Other keys of the same namespace arrive here as well, so the key decides.
        if (g_strcmp0(space, appearanceNamespace) == 0 && g_strcmp0(key, colorSchemeKey) == 0)
            static_cast<State*>(data)->set(ofVariant(value));
    }

    void readGnomeSettings()
    {
        if (gnomeSettings)
            return;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        g_autoptr(GSettingsSchema) schema =
            source ? g_settings_schema_source_lookup(source, gnomeInterfaceSchema, TRUE) : nullptr;
        // GSettings aborts the program on a missing schema or key, so both are looked up first.
        // Where either is absent the preference stays as it was.
        if (!schema || !g_settings_schema_has_key(schema, colorSchemeKey))
            return;
        gnomeSettings = GObjectRef<GSettings>::adopt(g_settings_new_full(schema, settingsBackend.get(), nullptr));
        g_signal_connect(gnomeSettings.get(), "changed::color-scheme", G_CALLBACK(onGnomeChanged), this);
        // The first read has to follow the connection: GSettings reports changes only for keys
        // read while a handler was connected. It also brings in the present value.
        onGnomeChanged(gnomeSettings.get(), colorSchemeKey, this);
    }

    static void onGnomeChanged(GSettings* settings, const char*, gpointer data)
    {
        g_autofree gchar* nick = g_settings_get_string(settings, colorSchemeKey);
        static_cast<State*>(data)->set(ofGnomeNick(nick ? nick : ""));
    }

    GObjectRef<GDBusConnection> connection;
    GObjectRef<GSettingsBackend> settingsBackend;
    GObjectRef<GCancellable> cancellable;
    // 0 while there is no subscription, as when the connection is null; the destructor then skips
    // unsubscribing.
    guint subscription = 0;
    // Stays null until the fallback is used, and is then kept so that changes go on being
    // reported.
    GObjectRef<GSettings> gnomeSettings;
    Preference preference = Preference::None;
    sigc::signal<void()> changed;
};

DesktopColorScheme::DesktopColorScheme(GDBusConnection* connection, GSettingsBackend* settingsBackend)
    : state_(std::make_unique<State>(connection, settingsBackend))
{
}

// Defined here because unique_ptr needs the complete State to delete it.
DesktopColorScheme::~DesktopColorScheme() = default;

// To be called once, since State keeps a single subscription id. Without a connection GNOME's
// value is read before this returns, so signalChanged() may be raised during the call.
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
