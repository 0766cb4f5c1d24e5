#include "app/GnomeKeybinding.h"

#include "app/AcceleratorText.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
const char* const mediaKeysSchema = "org.gnome.settings-daemon.plugins.media-keys";
const char* const customSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
const char* const customList = "custom-keybindings";
const char* const customFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// The desktop's own keys: the settings daemon's, the window manager's and the shell's.
const char* const keySchemas[] = {mediaKeysSchema, "org.gnome.desktop.wm.keybindings", "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings", "org.gnome.mutter.wayland.keybindings"};

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, Unref>;

GSettingsSchema* installedSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
}

std::vector<std::string> stringsOf(GSettings* settings, const char* key)
{
    std::vector<std::string> values;
    gchar** strv = g_settings_get_strv(settings, key);
    for (gchar** value = strv; *value; ++value)
        values.emplace_back(*value);
    g_strfreev(strv);
    return values;
}

std::string stringOf(GSettings* settings, const char* key)
{
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value;
    g_free(value);
    return text;
}
}

bool GnomeKeybinding::available()
{
    for (const char* id : {mediaKeysSchema, customSchema}) {
        GSettingsSchema* schema = installedSchema(id);
        if (!schema)
            return false;
        g_settings_schema_unref(schema);
    }
    return true;
}

GnomeKeybinding::GnomeKeybinding(std::string command, GSettingsBackend* backend)
    : command_(std::move(command)), backend_(backend ? G_SETTINGS_BACKEND(g_object_ref(backend)) : nullptr)
{
}

GnomeKeybinding::~GnomeKeybinding()
{
    if (backend_)
        g_object_unref(backend_);
}

namespace {
Settings settingsFor(const char* schema, const char* path, GSettingsBackend* backend)
{
    GSettingsSchema* found = installedSchema(schema);
    if (!found)
        return nullptr;
    Settings settings(g_settings_new_full(found, backend, path));
    g_settings_schema_unref(found);
    return settings;
}
}

std::string GnomeKeybinding::ownPath() const
{
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_);
    for (const std::string& path : stringsOf(mediaKeys.get(), customList))
        if (stringOf(settingsFor(customSchema, path.c_str(), backend_).get(), "name") == name)
            return path;
    return std::string();
}

std::string GnomeKeybinding::binding() const
{
    const std::string path = ownPath();
    return path.empty() ? std::string() : stringOf(settingsFor(customSchema, path.c_str(), backend_).get(), "binding");
}

std::string GnomeKeybinding::usedBy(const std::string& accelerator) const
{
    const std::string own = ownPath();
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_);
    for (const std::string& path : stringsOf(mediaKeys.get(), customList)) {
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_);
        if (path != own && sameAccelerator(stringOf(entry.get(), "binding"), accelerator))
            return stringOf(entry.get(), "name");
    }
    for (const char* id : keySchemas) {
        GSettingsSchema* schema = installedSchema(id);
        if (!schema)
            continue;
        const Settings settings = settingsFor(id, nullptr, backend_);
        std::string user;
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** key = keys; *key && user.empty(); ++key) {
            if (g_strcmp0(*key, customList) == 0)
                continue;
            GVariant* value = g_settings_get_value(settings.get(), *key);
            std::vector<std::string> bindings;
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
                bindings.emplace_back(g_variant_get_string(value, nullptr));
            else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY))
                bindings = stringsOf(settings.get(), *key);
            g_variant_unref(value);
            for (const std::string& bound : bindings)
                if (sameAccelerator(bound, accelerator)) {
                    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(schema, *key);
                    const char* summary = g_settings_schema_key_get_summary(schemaKey);
                    user = summary ? summary : *key;
                    g_settings_schema_key_unref(schemaKey);
                    break;
                }
        }
        g_strfreev(keys);
        g_settings_schema_unref(schema);
        if (!user.empty())
            return user;
    }
    return std::string();
}

void GnomeKeybinding::write(const std::string& accelerator)
{
    std::string path = ownPath();
    const Settings mediaKeys = settingsFor(mediaKeysSchema, nullptr, backend_);
    if (path.empty()) {
        // The first free name of the kind GNOME's keyboard settings make ("custom0/", "custom1/" …).
        std::vector<std::string> paths = stringsOf(mediaKeys.get(), customList);
        for (int n = 0; path.empty(); ++n) {
            const std::string candidate = customFolder + ("custom" + std::to_string(n)) + "/";
            if (std::find(paths.begin(), paths.end(), candidate) == paths.end())
                path = candidate;
        }
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_);
        g_settings_set_string(entry.get(), "name", name);
        g_settings_set_string(entry.get(), "command", command_.c_str());
        g_settings_set_string(entry.get(), "binding", accelerator.c_str());
        paths.push_back(path);
        std::vector<const char*> list;
        for (const std::string& p : paths)
            list.push_back(p.c_str());
        list.push_back(nullptr);
        g_settings_set_strv(mediaKeys.get(), customList, list.data());
    } else {
        const Settings entry = settingsFor(customSchema, path.c_str(), backend_);
        g_settings_set_string(entry.get(), "command", command_.c_str());
        g_settings_set_string(entry.get(), "binding", accelerator.c_str());
    }
    g_settings_sync();
}
