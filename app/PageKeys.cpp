/*
 * Turns a key event into one of the page commands without acting on it, so the caller carries the
 * command out. Alt alone is tried first, for the arrows, then Control alone; with both or neither
 * held the answer is None.
 */
#include "app/PageKeys.h"

#include <gtk/gtk.h>

PageKey pageKeyOf(const GdkEventKey* event, bool pageHasFocus)
{
    // The mask drops Caps Lock and Num Lock, so neither gets in the way. Shift survives it but is
    // not tested: Ctrl+Shift+= still zooms in.
    const unsigned modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    const bool control = modifiers & GDK_CONTROL_MASK;
    const bool alt = modifiers & GDK_MOD1_MASK;
    if (alt && !control) {
        if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left)
            return PageKey::Back;
        if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right)
            return PageKey::Forward;
        return PageKey::None;
    }
    if (!control || alt)
        return PageKey::None;
    // Lower-casing lets Ctrl+F match with Caps Lock on.
    switch (gdk_keyval_to_lower(event->keyval)) {
    // Plus is Shift with another key on most layouts; Ctrl+= is what browsers accept for it too.
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
        return PageKey::ZoomIn;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
        return PageKey::ZoomOut;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    // The keypad's 0 arrives as this key while Num Lock is off.
    case GDK_KEY_KP_Insert:
        return PageKey::ZoomReset;
    case GDK_KEY_f:
        return PageKey::Find;
    case GDK_KEY_h:
        return PageKey::History;
    case GDK_KEY_c:
        return pageHasFocus ? PageKey::Copy : PageKey::None;
    case GDK_KEY_a:
        return pageHasFocus ? PageKey::SelectAll : PageKey::None;
    default:
        return PageKey::None;
    }
}
