/*
 * Turns one key press into an accelerator and offers it to the caller if it is free. keyPressed()
 * sees each key before GTK does and swallows it; a key that does not fit or is taken only changes
 * the message, and the dialog stays open for the next try. The dialog object is reused, so open()
 * sets the first message again.
 */
#include "app/KeyCaptureDialog.h"

#include "app/AcceleratorText.h"

#include <gtkmm/box.h>

namespace {
const char* const askText = "新しいキーを押してください (Esc で取り消し)";

std::string acceleratorOf(const GdkEventKey* event)
{
    const auto modifiers = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
    // With Shift held the key arrives as a capital: Ctrl+Shift+W comes as W and is written as w,
    // with Shift kept among the modifiers. The mask drops Caps Lock and Num Lock.
    g_autofree gchar* name = gtk_accelerator_name(gdk_keyval_to_lower(event->keyval), modifiers);
    return name;
}

// A key for every program must not be one that typing needs: it takes Ctrl, Alt or Super, or is a function key.
bool fitForEveryProgram(const GdkEventKey* event)
{
    // F5 passes alone or with Shift, while Shift+A is refused: Shift is not among the modifiers
    // that count.
    const bool functionKey = event->keyval >= GDK_KEY_F1 && event->keyval <= GDK_KEY_F35;
    return functionKey || (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK));
}
}

KeyCaptureDialog::KeyCaptureDialog(Gtk::Window& parent, std::function<std::string(const std::string&)> usedBy)
    : dialog_("ショートカットキー - Wordlark", parent, true), usedBy_(std::move(usedBy))
{
    dialog_.set_resizable(false);
    dialog_.add_button("キャンセル", Gtk::RESPONSE_CANCEL);
    message_.set_line_wrap(true);
    message_.set_max_width_chars(40);
    message_.set_margin_top(12);
    message_.set_margin_bottom(12);
    message_.set_margin_start(12);
    message_.set_margin_end(12);
    dialog_.get_content_area()->pack_start(message_);
    message_.show();
    // Before GTK's own handling: Alt and Ctrl keys would otherwise reach the dialog's mnemonics and bindings.
    dialog_.signal_key_press_event().connect(sigc::mem_fun(*this, &KeyCaptureDialog::keyPressed), false);
    // Cancel, Esc and the window's close button all come through here; signalChosen is not raised.
    dialog_.signal_response().connect([this](int) { dialog_.hide(); });
}

void KeyCaptureDialog::open()
{
    message_.set_text(askText);
    dialog_.show();
    dialog_.present();
}

bool KeyCaptureDialog::keyPressed(GdkEventKey* event)
{
    // Pressing Ctrl on its own is only the start of a combination, so it brings no message.
    if (event->is_modifier)
        return true;
    // Esc cancels only without modifiers; Ctrl+Esc is treated like any other combination.
    const bool plain = (event->state & gtk_accelerator_get_default_mod_mask()) == 0;
    if (plain && event->keyval == GDK_KEY_Escape) {
        dialog_.response(Gtk::RESPONSE_CANCEL);
        return true;
    }
    if (!fitForEveryProgram(event)) {
        message_.set_text("Ctrl、Alt または Super と一緒に押してください。");
        return true;
    }
    const std::string accelerator = acceleratorOf(event);
    const std::string user = usedBy_(accelerator);
    if (!user.empty()) {
        message_.set_text("「" + acceleratorLabel(accelerator) + "」はすでに「" + user
            + "」に使われています。別のキーを押してください。");
        return true;
    }
    // Hidden before the signal, so that its handlers find the dialog closed.
    dialog_.hide();
    chosen_.emit(accelerator);
    return true;
}
