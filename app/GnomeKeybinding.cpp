/*
 * Finds, reads and writes one entry, known by its name, in GNOME's list of custom shortcuts, and
 * tells whether a key is already taken there or in the desktop's own key schemas. Nothing is
 * cached: binding(), usedBy() and write() each start from ownPath() and open the settings anew.
 * They need available() to be true, since they read the list without checking for empty settings.
 * write() does not ask usedBy(), so a caller that cares about clashes asks it first.
 */
#include "app/GnomeKeybinding.h"

#include "app/AcceleratorText.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <vector>

namespace {
const char* const mediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char* const customSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char* const customList = "custom-keybindings";
const char* const customFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// The desktop's own keys: the settings daemon's, the window manager's and the shell's.
const char* const keySchemas[] = {mediaKeysSchema, "org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings"};

using Settings = GObjectRef<GSettings>;

// Looked up before any GSettings is made, because GLib ends the program when settings are created
// for a schema that is not installed. TRUE searches the parent sources as well. The caller owns
// the reference returned.
GSettingsSchema* installedSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

// Copies the strings out, since the array GSettings hands over is freed on return.
std::vector<std::string> stringsOf(GSettings* settings, const char* key)
{
    std::vector<std::string> values;
    g_auto(GStrv) strv = g_settings_get_strv(settings, key);
    for (gchar** value = strv; *value; ++value)
        values.emplace_back(*value);
    return values;
}

std::string stringOf(GSettings* settings, const char* key)
{
    g_autofree gchar* value = g_settings_get_string(settings, key);
    return value;
}
}

bool GnomeKeybinding::available()
{
    for (const char* id : {mediaKeysSchema, customSchema}) {
        g_autoptr(GSettingsSchema) schema = installedSchema(id);
        if (!schema)
            return false;
    }
    return true;
}

GnomeKeybinding::GnomeKeybinding(std::string command, GSettingsBackend* backend)
    : command_(std::move(command)), backend_(GObjectRef<GSettingsBackend>::share(backend))
{
}

namespace {
// path is null for a schema with a fixed path, but the relocatable customSchema needs one: its
// entries differ in nothing else. The result is empty when the schema is not installed.
Settings settingsFor(const char* schema, const char* path, GSettingsBackend* backend)
{
    g_autoptr(GSettingsSchema) found = installedSchema(schema);
    if (!found)
        return Settings();
    return Settings::adopt(g_settings_new_full(found, backend, path));
}
}

// The number in an entry's path does not tell who made it, so the name decides. Of two entries
// with that name the first listed counts; one that the user renames is no longer found, and
// write() then adds another.
std::string GnomeKeybinding::ownPath() const
{
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_.get());
    for (const std::string& path : stringsOf(mediaKeys.get(), customList))
        if (stringOf(settingsFor(customSchema, path.c_str(), backend_.get()).get(), "name") == name)
            return path;
    return std::string();
}

std::string GnomeKeybinding::binding() const
{
    const std::string path = ownPath();
    return path.empty() ? std::string() : stringOf(settingsFor(customSchema, path.c_str(), backend_.get()).get(), "binding");
}

std::string GnomeKeybinding::usedBy(const std::string& accelerator) const
{
    const std::string own = ownPath();
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_.get());
    for (const std::string& path : stringsOf(mediaKeys.get(), customList)) {
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_.get());
        // Our own entry is passed over, so that choosing its present key again is no clash.
        // Without an entry, own is empty and equals no listed path.
        if (path != own && sameAccelerator(stringOf(entry.get(), "binding"), accelerator))
            return stringOf(entry.get(), "name");
    }
    for (const char* id : keySchemas) {
        g_autoptr(GSettingsSchema) schema = installedSchema(id);
        // A desktop may lack some of these schemas; the others are still searched.
        if (!schema)
            continue;
        const Settings settings = settingsFor(id, nullptr, backend_.get());
        std::string user;
        g_auto(GStrv) keys = g_settings_schema_list_keys(schema);
        for (gchar** key = keys; *key && user.empty(); ++key) {
            // This list holds the paths of the custom entries, which were searched above, not
            // accelerators.
            if (g_strcmp0(*key, customList) == 0)
                continue;
            g_autoptr(GVariant) value = g_settings_get_value(settings.get(), *key);
            std::vector<std::string> bindings;
            // A key holds either one accelerator or a list of them. A value of another type, such
            // as a switch or a number, leaves bindings empty and matches nothing.
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                bindings.emplace_back(g_variant_get_string(value, nullptr));
            else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY))
                bindings = stringsOf(settings.get(), *key);
            for (const std::string& bound : bindings)
                if (sameAccelerator(bound, accelerator)) {
                    g_autoptr(GSettingsSchemaKey) schemaKey = g_settings_schema_get_key(schema, *key);
                    const char* summary = g_settings_schema_key_get_summary(schemaKey);
                    // The schema's summary is text meant for people; a key without one is named by
                    // its raw key name.
                    user = summary ? summary : *key;
                    break;
                }
        }
        if (!user.empty())
            return user;
    }
    return std::string();
}

void GnomeKeybinding::write(const std::string& accelerator)
{
    std::string path = ownPath();
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_.get());
    if (path.empty()) {
        // The first free name of the kind GNOME's keyboard settings make ("custom0/", "custom1/" …).
        std::vector<std::string> paths = stringsOf(mediaKeys.get(), customList);
        // With custom0/ and custom2/ listed, n = 0 is taken and n = 1 is free, so the path ends in
        // custom1/ and the loop stops.
        for (int n = 0; path.empty(); ++n) {
            const std::string candidate = customFolder + ("custom" + std::to_string(n)) + "/";
            if (std::find(paths.begin(), paths.end(), candidate) == paths.end())
                path = candidate;
        }
        // The entry is filled in before its path joins the list, so that whoever follows the list
        // finds it complete.
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_.get());
        g_settings_set_string(entry.get(), "name", name);
        g_settings_set_string(entry.get(), "command", command_.c_str());
        g_settings_set_string(entry.get(), "binding", accelerator.c_str());
        paths.push_back(path);
        std::vector<const char*> list;
        for (const std::string& p : paths)
            list.push_back(p.c_str());
        // g_settings_set_strv reads up to a null pointer. The pointers belong to paths, which must
        // not change until the call is done.
        list.push_back(nullptr);
        g_settings_set_strv(mediaKeys.get(), customList, list.data());
    } else {
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_.get());
        g_settings_set_string(entry.get(), "command", command_.c_str());
        g_settings_set_string(entry.get(), "binding", accelerator.c_str());
    }
    // Writes are handed to the backend asynchronously; this waits for them, so they are not lost
    // if the program ends right after.
    g_settings_sync();
}
