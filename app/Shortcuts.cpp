/*
 * Turns key presses into commands. Two sources feed run(): the shortcut event and the window's own
 * key press, each made into a Key by its keyOf. run() adds the tab count and the page's focus,
 * asks shortcutFor for the first table row that fits and calls the handler set for its command. A
 * true result claims the key; false lets it travel on.
 */
#include "app/Shortcuts.h"

#include "platform/desktop/AppEvents.h"

#include <gtkmm/window.h>

#include <array>

namespace {
constexpr unsigned VK_TAB = 0x09;
constexpr unsigned VK_1 = 0x31;

enum class Held { Ctrl, Alt }; // the one of the two; Shift does not count

struct Row {
    KeyScope scope;
    Command command;
    Held held;
    std::array<unsigned, 3> keys; // AnyWindow: virtual-key codes; otherwise GDK key values; 0 for none
};

// Plus is Shift with another key on most layouts; Ctrl+= is what browsers accept for it too.
constexpr Row table[] = {
    {KeyScope::AnyWindow, Command::ReenterWordBox, Held::Ctrl, {VK_TAB}},
    {KeyScope::AnyWindow, Command::SelectTab, Held::Ctrl, {}}, // the key's code against the tab count
    {KeyScope::MainWindow, Command::ZoomIn, Held::Ctrl, {GDK_KEY_plus, GDK_KEY_equal, GDK_KEY_KP_Add}},
    {KeyScope::MainWindow, Command::ZoomOut, Held::Ctrl, {GDK_KEY_minus, GDK_KEY_KP_Subtract}},
    {KeyScope::MainWindow, Command::ZoomReset, Held::Ctrl, {GDK_KEY_0, GDK_KEY_KP_0, GDK_KEY_KP_Insert}},
    {KeyScope::MainWindow, Command::Find, Held::Ctrl, {GDK_KEY_f}},
    {KeyScope::MainWindow, Command::History, Held::Ctrl, {GDK_KEY_h}},
    {KeyScope::MainWindow, Command::Back, Held::Alt, {GDK_KEY_Left, GDK_KEY_KP_Left}},
    {KeyScope::MainWindow, Command::Forward, Held::Alt, {GDK_KEY_Right, GDK_KEY_KP_Right}},
    {KeyScope::Page, Command::Copy, Held::Ctrl, {GDK_KEY_c}},
    {KeyScope::Page, Command::SelectAll, Held::Ctrl, {GDK_KEY_a}},
};

// The two sources share no rows: an AnyWindow row answers the shortcut event only, so it cannot
// act a second time when the same press reaches the window's key handler.
bool inScope(const Row& row, const KeyPlace& place)
{
    if (place.scope == KeyScope::AnyWindow)
        return row.scope == KeyScope::AnyWindow;
    return row.scope == KeyScope::MainWindow || (row.scope == KeyScope::Page && place.pageHasFocus);
}

bool held(const Row& row, const Key& key)
{
    // The shortcut event knows Ctrl only: there Ctrl with Alt counts as Ctrl.
    if (row.scope == KeyScope::AnyWindow)
        return key.control;
    // Ctrl and Alt together match no row here.
    return row.held == Held::Ctrl ? key.control && !key.alt : key.alt && !key.control;
}
}

std::string tabKeyName(int tabIndex)
{
    // The tab rule counts virtual-key codes from the digit 1's: the digits, then (past seven codes that no key
    // has) the letters.
    const int code = int(VK_1) + tabIndex;
    // Index 0 gives code 49, "Ctrl+1"; index 9 gives 58, which has no name; index 16 gives 65,
    // "Ctrl+A".
    const bool named = (code >= '1' && code <= '9') || (code >= 'A' && code <= 'Z');
    return tabIndex >= 0 && named ? std::string("Ctrl+") + char(code) : std::string();
}

std::optional<Shortcut> shortcutFor(const Key& key, const KeyPlace& place)
{
    for (const Row& row : table) {
        if (!inScope(row, place) || !held(row, key))
            continue;
        if (row.command == Command::SelectTab) {
            // Signed, so that codes below the digit 1 turn negative and fail the range check.
            // Ctrl+3 has code 51 and index 2: it needs at least three tabs, else the search goes
            // on.
            const int index = int(key.keyCode) - int(VK_1);
            if (index >= 0 && index < place.tabCount)
                return Shortcut{Command::SelectTab, index};
            continue;
        }
        const unsigned pressed = row.scope == KeyScope::AnyWindow ? key.keyCode : key.keyval;
        // Unused places in keys are 0, and so is a Key's code or keyval when unset; without the
        // zero check the two would match.
        for (unsigned k : row.keys)
            if (k != 0 && k == pressed)
                return Shortcut{row.command};
    }
    return std::nullopt;
}

Key keyOf(const GdkEventKey* event)
{
    const unsigned modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    Key key;
    key.keyCode = virtualKeyOf(event);
    // With Shift or Caps Lock the F key reports a capital, so lowering it lets one table entry
    // serve both.
    key.keyval = gdk_keyval_to_lower(event->keyval);
    key.control = modifiers & GDK_CONTROL_MASK;
    key.alt = modifiers & GDK_MOD1_MASK;
    return key;
}

Key keyOf(const ShortCutMessage& message)
{
    // keyval and alt keep their defaults, since the AnyWindow rows read only the code and Ctrl.
    Key key;
    key.keyCode = message.keyCode;
    key.control = message.controlDown;
    return key;
}

Shortcuts::Shortcuts(AppEvents& events, Gtk::Window& window, std::function<int()> tabCount, std::function<bool()> pageHasFocus)
    : tabCount_(std::move(tabCount)), pageHasFocus_(std::move(pageHasFocus))
{
    events.attach(window);
    shortCutEvent_ = events.signalShortCut().connect([this](const ShortCutMessage& message, bool& handled) {
        if (run(keyOf(message), KeyScope::AnyWindow))
            handled = true; // GTK would otherwise move the focus on with Ctrl+Tab
    });
    // The false connects this ahead of the window's default handler, which would pass the key to
    // the focused control.
    windowKeys_ = window.signal_key_press_event().connect(
        [this](GdkEventKey* event) { return run(keyOf(event), KeyScope::MainWindow); }, false);
}

Shortcuts::~Shortcuts()
{
    // Both handlers capture this, so neither may outlive the object.
    shortCutEvent_.disconnect();
    windowKeys_.disconnect();
}

// The array ends at Command::History, so that must stay the last enumerator. SelectTab runs
// through onSelectTab instead, as its handler needs the index.
void Shortcuts::on(Command command, std::function<void()> handler) { handlers_[int(command)] = std::move(handler); }

void Shortcuts::onSelectTab(std::function<void(int)> handler) { selectTab_ = std::move(handler); }

bool Shortcuts::run(const Key& key, KeyScope scope)
{
    KeyPlace place;
    place.scope = scope;
    // Asked anew at each press, so tabs added or removed count at once.
    place.tabCount = tabCount_();
    place.pageHasFocus = scope != KeyScope::AnyWindow && pageHasFocus_();
    const std::optional<Shortcut> shortcut = shortcutFor(key, place);
    if (!shortcut)
        return false;
    if (shortcut->command == Command::SelectTab) {
        if (!selectTab_)
            return false;
        selectTab_(shortcut->tabIndex);
        return true;
    }
    const auto& handler = handlers_[int(shortcut->command)];
    if (!handler)
        return false;
    handler();
    return true;
}
