/*
 * Shows which key starts this program with --selection and lets the user change it by whatever
 * means the desktop offers. route() picks the means afresh at each call, and both reading and
 * changing the key go through it. A change leads to the portal's own configuration, to a capture
 * dialog that ends in write(), or to a window showing the command to bind by hand. refresh()
 * brings the label up to date after a write and whenever the portal reports a change.
 */
#include "app/ShortcutKeyRow.h"

#include "app/AcceleratorText.h"
#include "app/GlobalShortcut.h"
#include "app/GnomeKeybinding.h"
#include "app/XfceKeybinding.h"
#include "platform/desktop/MessageBox.h"
#include "platform/core/ExePath.h"

#include <gio/gio.h>
#include <gtkmm/box.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/entry.h>

namespace {
const char* const noKey = "なし";

// The variable may list several names separated by colons, so each is compared, ignoring case:
// "ubuntu:GNOME" matches "GNOME" at its second item. Unset means no match.
bool desktopIs(const char* name)
{
    const char* desktops = g_getenv("XDG_CURRENT_DESKTOP");
    if (!desktops)
        return false;
    g_auto(GStrv) names = g_strsplit(desktops, ":", -1);
    bool found = false;
    for (gchar** n = names; *n && !found; ++n)
        found = g_ascii_strcasecmp(*n, name) == 0;
    return found;
}

// Throws std::runtime_error when the session bus cannot be reached; currentKey() turns that into
// an empty key.
std::unique_ptr<XfceKeybinding> xfceKeybinding()
{
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus)
        throw std::runtime_error(std::string("セッションバスに届きません: ") + error->message);
    return std::make_unique<XfceKeybinding>(ShortcutKeyRow::command(), bus);
}
}

ShortcutKeyRow::ShortcutKeyRow(Gtk::Window& dialog, Gtk::Label& key, Gtk::Button& change)
    : dialog_(dialog), key_(key), change_(change)
{
    change_.signal_clicked().connect(sigc::mem_fun(*this, &ShortcutKeyRow::change));
}

// The portal is borrowed and may outlive this row; a connection left behind would call refresh()
// on a destroyed object.
ShortcutKeyRow::~ShortcutKeyRow() { portalChanged_.disconnect(); }

void ShortcutKeyRow::usePortal(GlobalShortcut* portal)
{
    // The former portal is let go first, so that it no longer refreshes this row. Null is allowed
    // and rules out the portal route.
    portalChanged_.disconnect();
    portal_ = portal;
    if (portal_)
        portalChanged_ = portal_->signalChanged().connect(sigc::mem_fun(*this, &ShortcutKeyRow::refresh));
}

void ShortcutKeyRow::useGnomeSettings(GSettingsBackend* backend) { gnomeBackend_ = backend; }

// Quoting keeps a path with spaces as one word for the shell: /opt/my apps/x becomes '/opt/my
// apps/x' --selection. The GNOME and Xfce bindings are looked up with this same text.
std::string ShortcutKeyRow::command()
{
    g_autofree gchar* quoted = g_shell_quote(exeName().c_str());
    return std::string(quoted) + " --selection";
}

// The order is the preference. A portal counts only once it is bound, and GNOME only if its key
// settings are available; whatever matches nothing ends at Command, where the user binds the key
// by hand.
ShortcutKeyRow::Route ShortcutKeyRow::route() const
{
    if (portal_ && portal_->bound())
        return Route::Portal;
    if (desktopIs("GNOME") && GnomeKeybinding::available())
        return Route::Gnome;
    if (desktopIs("XFCE"))
        return Route::Xfce;
    return Route::Command;
}

// An empty result means no key is known, which refresh() displays as noKey.
std::string ShortcutKeyRow::currentKey() const
{
    switch (route()) {
    case Route::Portal:
        return portal_->trigger();
    case Route::Gnome:
        return acceleratorLabel(GnomeKeybinding(command(), gnomeBackend_).binding());
    case Route::Xfce:
        try {
            return acceleratorLabel(xfceKeybinding()->binding());
        } catch (const std::runtime_error&) {
            return std::string(); // said when the user asks to change it
        }
    case Route::Command:
        break;
    }
    return std::string();
}

void ShortcutKeyRow::refresh()
{
    const std::string key = currentKey();
    key_.set_text(key.empty() ? noKey : key);
    // A screen reader on the button hears the key it changes.
    const std::string description = "現在のキー: " + key_.get_text();
    atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(change_.gobj())), description.c_str());
}

void ShortcutKeyRow::change()
{
    switch (route()) {
    case Route::Portal:
        // When the portal cannot open its configuration, the user is told where to find the
        // setting instead.
        if (!portal_->configure("", ""))
            showMessageBox("キーはデスクトップの設定 (ショートカット) で変えられます。", "ショートカットキー");
        return;
    case Route::Gnome:
    case Route::Xfce: {
        // Captured by value so that the check for keys already in use keeps asking the desktop
        // this dialog was opened for.
        const Route chosen = route();
        keyDialog_ = std::make_unique<KeyCaptureDialog>(dialog_, [this, chosen](const std::string& accelerator) {
            return chosen == Route::Gnome ? GnomeKeybinding(command(), gnomeBackend_).usedBy(accelerator)
                                          : xfceKeybinding()->usedBy(accelerator);
        });
        keyDialog_->signalChosen().connect(sigc::mem_fun(*this, &ShortcutKeyRow::write));
        keyDialog_->open();
        return;
    }
    case Route::Command:
        showCommand();
        return;
    }
}

// Reached only from the capture dialog, which change() opens for GNOME and Xfce alone, so anything
// other than GNOME is taken as Xfce. Refreshing afterwards reads the binding back instead of
// trusting the accelerator passed in.
void ShortcutKeyRow::write(const std::string& accelerator)
{
    if (route() == Route::Gnome)
        GnomeKeybinding(command(), gnomeBackend_).write(accelerator);
    else
        xfceKeybinding()->write(accelerator);
    refresh();
}

void ShortcutKeyRow::showCommand()
{
    // Held in a member because show_all() returns at once and the dialog must live on after this
    // function. Opening it again replaces the previous one.
    commandDialog_ = std::make_unique<Gtk::Dialog>("ショートカットキー - Wordlark", dialog_, true);
    Gtk::Dialog& window = *commandDialog_;
    window.set_resizable(false);
    auto* text = Gtk::make_managed<Gtk::Label>("デスクトップのキーボード設定で、次のコマンドにキーを割り当ててください:");
    text->set_line_wrap(true);
    text->set_max_width_chars(40);
    auto* line = Gtk::make_managed<Gtk::Entry>();
    line->set_text(command());
    // The text can still be selected and copied by hand.
    line->set_editable(false);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    auto* copy = Gtk::make_managed<Gtk::Button>("コピー");
    copy->signal_clicked().connect([] { Gtk::Clipboard::get()->set_text(command()); });
    row->pack_start(*line, true, true);
    row->pack_start(*copy, false, false);
    Gtk::Box* area = window.get_content_area();
    area->set_spacing(6);
    area->set_border_width(12);
    area->pack_start(*text);
    area->pack_start(*row);
    window.add_button("閉じる", Gtk::RESPONSE_CLOSE);
    // Closing only hides the dialog, so it is not destroyed inside its own signal; the member
    // frees it later.
    window.signal_response().connect([&window](int) { window.hide(); });
    window.show_all();
}
