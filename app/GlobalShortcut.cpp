/*
 * Registers one global shortcut with the desktop portal over D-Bus and passes its presses on as a
 * signal. Starting it sets off a chain in which each step begins in the answer to the one before:
 * read the interface's version, create a session, bind the shortcut, note the trigger the portal
 * gave it. Session and binding requests are answered twice, by the method's reply and later by a
 * Response signal that carries the result. All of this lives in State, to which the public methods
 * forward; a failing step ends the chain and leaves the shortcut unbound.
 */
#include "app/GlobalShortcut.h"

#include "platform/core/ExePath.h"
#include "platform/core/StartTimeline.h"
#include "platform/gobject/GObjectRef.h"
#include "platform/gobject/Guarded.h"

#include <gio/gio.h>

#include <cstdio>
#include <functional>
#include <set>

namespace {
const char* const portalName = "org.freedesktop.portal.Desktop";
const char* const portalPath = "/org/freedesktop/portal/desktop";
const char* const shortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
const char* const requestInterface = "org.freedesktop.portal.Request";

void reportFailure(const std::string& detail)
{
    // One line, as the user would read it: never a box, the program goes on without the key.
    std::fprintf(stderr, "%s: グローバルショートカットを登録できません: %s\n", exeFileName().c_str(), detail.c_str());
}

// The portal's own words, without GDBus's prefix of the error's name.
std::string remoteMessage(const GError* error)
{
    // Stripping changes the message in place, and the caller's error is const, hence the copy.
    g_autoptr(GError) copy = g_error_copy(error);
    g_dbus_error_strip_remote_error(copy);
    return copy->message;
}

// The trigger_description of our shortcut in a list of shortcuts (a(sa{sv})); empty when it is not there.
std::string triggerIn(GVariant* shortcuts)
{
    std::string trigger;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* next = nullptr;
    // The id is borrowed from the list, while the properties come as a new reference, which the
    // g_autoptr below releases in each round.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &next)) {
        g_autoptr(GVariant) properties = next;
        const char* description = nullptr;
        if (g_strcmp0(id, GlobalShortcut::shortcutId) == 0
            && g_variant_lookup(properties, "trigger_description", "&s", &description))
            trigger = description;
    }
    return trigger;
}
}

// Holds the connection, the session and the callbacks' shared data. Callbacks get raw pointers to
// it, so its destructor has to cut off each call and subscription before the members go.
struct GlobalShortcut::State {
    using Answer = std::function<void(guint32 response, GVariant* results)>;

    // One request of the portal: its Response arrives as a signal on an object named after our token.
    struct Pending {
        State* state;
        // Runs once with the response code, 0 for success, and the results, which are valid only
        // during the call.
        Answer answer;
        guint subscription = 0;
    };
    // The answer to a method call; cancelled calls never reach their state.
    struct Call {
        State* state;
        // Gets either a reply or an error, the other being null.
        std::function<void(GVariant* reply, const GError* error)> done;
    };

    explicit State(GDBusConnection* bus)
        : connection(GObjectRef<GDBusConnection>::share(bus)), cancellable(GObjectRef<GCancellable>::adopt(g_cancellable_new()))
    {
    }

    ~State()
    {
        // Cancelled calls still come back to replied(), but it then frees its own data and leaves
        // this object alone.
        g_cancellable_cancel(cancellable.get());
        // Goes through the ids directly: unsubscribe() would erase from the set while the loop
        // walks it.
        for (guint subscription : subscriptions)
            g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
        // There is a session to close only after CreateSession succeeded. No callback is given, as
        // this object is gone by the time a reply could come.
        if (!session.empty())
            g_dbus_connection_call(connection.get(), portalName, session.c_str(), "org.freedesktop.portal.Session", "Close",
                nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    }

    // Takes over floating parameters, as GDBus does; done is kept on the heap until the reply
    // arrives.
    void call(const char* path, const char* interface, const char* method, GVariant* parameters,
        std::function<void(GVariant*, const GError*)> done)
    {
        g_dbus_connection_call(connection.get(), portalName, path, interface, method, parameters, nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(), replied, new Call{this, std::move(done)});
    }

    static void replied(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Owned before anything else, so that a cancelled call is freed as well.
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            guarded([&] { call->done(reply, error); });
    }

    // The counter keeps the tokens of one State apart, the random part those of different ones on
    // the same connection.
    std::string newToken() { return "wordlark" + std::to_string(++tokens) + "_" + std::to_string(g_random_int()); }

    // The request object's path as the portal makes it: known before the call, so no Response can be missed.
    std::string requestPath(const std::string& token) const
    {
        // Skips the leading colon of the unique name: ":1.42" becomes "1_42", so a token T gives
        // "/org/freedesktop/portal/desktop/request/1_42/T".
        std::string sender = g_dbus_connection_get_unique_name(connection.get()) + 1;
        for (char& c : sender)
            if (c == '.')
                c = '_';
        return std::string(portalPath) + "/request/" + sender + "/" + token;
    }

    // Calls method with parameters that hold the token as handle_token; answer gets the Response.
    void request(const char* method, const std::string& token, GVariant* parameters, Answer answer)
    {
        // The subscription owns this from the next statement on: its destroy function deletes it
        // when the subscription ends.
        auto* pending = new Pending{this, std::move(answer)};
        pending->subscription = g_dbus_connection_signal_subscribe(connection.get(), portalName, requestInterface, "Response",
            requestPath(token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            responded, pending, [](gpointer p) { delete static_cast<Pending*>(p); });
        // Copied out because the Response may come before the method's reply; pending is freed by
        // then, and the lambda below must not read it.
        const guint subscription = pending->subscription;
        subscriptions.insert(subscription);
        // A successful reply only means that the portal took the request; the outcome comes with
        // the Response. After an error no Response is to be expected, so the subscription is given
        // up here.
        call(portalPath, shortcutsInterface, method, parameters, [this, subscription, method](GVariant*, const GError* error) {
            if (!error)
                return;
            unsubscribe(subscription);
            reportFailure(std::string(method) + ": " + remoteMessage(error));
        });
    }

    static void responded(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
        gpointer data)
    {
        auto* pending = static_cast<Pending*>(data);
        // State and answer are copied out first, as ending the subscription destroys the object
        // they are read from. One Response is all a request gets.
        State* state = pending->state;
        Answer answer = pending->answer;
        state->unsubscribe(pending->subscription); // frees pending
        guint32 response = 2;
        g_autoptr(GVariant) results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &response, &results);
        guarded([&] { answer(response, results); });
    }

    void unsubscribe(guint subscription)
    {
        // An id already removed is skipped, so a Response and a late error for the same request
        // cannot end the subscription twice.
        if (subscriptions.erase(subscription))
            g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
    }

    void subscribe(const char* member, GDBusSignalCallback callback)
    {
        // No destroy function here: the data is this object itself, and these subscriptions last
        // until its destructor ends them.
        subscriptions.insert(g_dbus_connection_signal_subscribe(connection.get(), portalName, shortcutsInterface, member,
            portalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback, this, nullptr));
    }

    void start()
    {
        markStart("portal asked");
        call(portalPath, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", shortcutsInterface, "version"),
            [this](GVariant* reply, const GError* error) {
                // No portal, or none that offers global shortcuts: the program goes on as without the key.
                if (error)
                    return;
                g_autoptr(GVariant) value = nullptr;
                g_variant_get(reply, "(v)", &value);
                // With a value of another type the version stays 0, and no session is made.
                if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32))
                    version = g_variant_get_uint32(value);
                if (version >= 1)
                    createSession();
            });
    }

    void createSession()
    {
        // Subscribed before the session exists, so that no signal is missed. Until the handle is
        // stored, session is empty and equals no object path, so the handlers ignore what comes.
        subscribe("Activated", activated);
        subscribe("ShortcutsChanged", shortcutsChanged);
        // The same token must go into handle_token and into request(), which derives the watched
        // path from it; with two different ones the Response would go unheard.
        const std::string token = newToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        // A second token, for naming the session rather than the request.
        g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(newToken().c_str()));
        request("CreateSession", token, g_variant_new("(a{sv})", &options), [this](guint32 response, GVariant* results) {
            const char* handle = nullptr;
            // A string holding the object path (an object path in later portals).
            if (response == 0 && !g_variant_lookup(results, "session_handle", "&s", &handle))
                g_variant_lookup(results, "session_handle", "&o", &handle);
            if (!handle || !g_variant_is_object_path(handle)) {
                reportFailure("CreateSession: " + std::to_string(response));
                return;
            }
            // Has to be stored before bind(), which sends it along, and lets the signal handlers
            // recognise their session.
            session = handle;
            bind();
        });
    }

    void bind()
    {
        const std::string token = newToken();
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description", g_variant_new_string(description));
        // Only a wish: the trigger really assigned is read from the answer, in takeShortcuts().
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger", g_variant_new_string(preferredTrigger));
        GVariantBuilder shortcuts;
        g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
        g_variant_builder_add(&shortcuts, "(sa{sv})", shortcutId, &properties);
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        request("BindShortcuts", token, g_variant_new("(oa(sa{sv})sa{sv})", session.c_str(), &shortcuts, "", &options),
            [this](guint32 response, GVariant* results) {
                if (response != 0) {
                    reportFailure("BindShortcuts: " + std::to_string(response));
                    return;
                }
                // Set before takeShortcuts() emits changed, so that a listener asking bound()
                // already gets true.
                isBound = true;
                markStart("shortcut bound");
                takeShortcuts(results);
            });
    }

    void takeShortcuts(GVariant* results)
    {
        g_autoptr(GVariant) shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
        // An answer without a list clears the trigger. The signal goes out even when the text is
        // the same as before.
        trigger = shortcuts ? triggerIn(shortcuts) : std::string();
        changed.emit();
    }

    // Asks for the current trigger, which arrives later through the changed signal. Before binding
    // it does nothing, and a refused request leaves the old trigger in place.
    void list()
    {
        if (!isBound)
            return;
        const std::string token = newToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        request("ListShortcuts", token, g_variant_new("(oa{sv})", session.c_str(), &options),
            [this](guint32 response, GVariant* results) {
                if (response == 0)
                    takeShortcuts(results);
            });
    }

    static void activated(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
        gpointer data)
    {
        auto* state = static_cast<State*>(data);
        // Checked first because g_variant_get() requires the format to match the value's type.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})")))
            return;
        const char* session = nullptr;
        const char* id = nullptr;
        guint64 timestamp = 0;
        g_autoptr(GVariant) options = nullptr;
        // Session and id are borrowed from the parameters; the options are a reference of their
        // own, and the token found in them lives as long as they do.
        g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, &timestamp, &options);
        const char* token = nullptr;
        g_variant_lookup(options, "activation_token", "&s", &token);
        // Presses for other sessions or ids are ignored. Listeners get an empty text when the
        // portal sent no activation token.
        if (state->session == session && g_strcmp0(id, shortcutId) == 0)
            guarded([&] { state->activatedSignal.emit(token ? token : ""); });
    }

    static void shortcutsChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
        GVariant* parameters, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))")))
            return;
        const char* session = nullptr;
        g_autoptr(GVariant) shortcuts = nullptr;
        g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
        // The list is the session's new state, so a shortcut no longer in it leaves an empty
        // trigger.
        if (state->session == session)
            guarded([&] {
                state->trigger = triggerIn(shortcuts);
                state->changed.emit();
            });
    }

    GObjectRef<GDBusConnection> connection;
    GObjectRef<GCancellable> cancellable;
    // Live subscriptions of both kinds, the lasting ones and those waiting for a Response; an id
    // leaves the set as it is unsubscribed.
    std::set<guint> subscriptions;
    unsigned tokens = 0;
    // 0 until the portal has answered, and for good when it offers no global shortcuts.
    unsigned version = 0;
    // The session's object path; empty until CreateSession has succeeded.
    std::string session;
    bool isBound = false;
    std::string trigger;
    sigc::signal<void(const std::string&)> activatedSignal;
    sigc::signal<void()> changed;
};

GlobalShortcut::GlobalShortcut(GDBusConnection* connection) : state_(std::make_unique<State>(connection)) {}

GlobalShortcut::~GlobalShortcut() = default;

void GlobalShortcut::start() { state_->start(); }

bool GlobalShortcut::bound() const { return state_->isBound; }

unsigned GlobalShortcut::version() const { return state_->version; }

const std::string& GlobalShortcut::trigger() const { return state_->trigger; }

void GlobalShortcut::refreshTrigger() { state_->list(); }

bool GlobalShortcut::configure(const std::string& parentWindow, const std::string& activationToken)
{
    // ConfigureShortcuts came with version 2 of the interface, and it needs a session with the
    // shortcut bound.
    if (!state_->isBound || state_->version < 2)
        return false;
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    if (!activationToken.empty())
        g_variant_builder_add(&options, "{sv}", "activation_token", g_variant_new_string(activationToken.c_str()));
    state_->call(portalPath, shortcutsInterface, "ConfigureShortcuts",
        g_variant_new("(osa{sv})", state_->session.c_str(), parentWindow.c_str(), &options),
        [](GVariant*, const GError* error) {
            if (error)
                reportFailure(std::string("ConfigureShortcuts: ") + remoteMessage(error));
        });
    // True says that the request was sent, not that it succeeded; an error arrives later and is
    // only printed.
    return true;
}

sigc::signal<void(const std::string&)>& GlobalShortcut::signalActivated() { return state_->activatedSignal; }

sigc::signal<void()>& GlobalShortcut::signalChanged() { return state_->changed; }
