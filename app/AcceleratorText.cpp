/*
 * Compares and labels accelerator texts by first reducing each to a lower-case key and its
 * standard modifiers, with key 0 standing for no key.
 */
#include "app/AcceleratorText.h"

#include <gtk/gtk.h>

namespace {
bool parse(const std::string& text, guint& key, GdkModifierType& modifiers)
{
    gtk_accelerator_parse(text.c_str(), &key, &modifiers);
    // Case must not count: "<Alt>L" and "<Alt>l" both end up as the key l.
    key = gdk_keyval_to_lower(key);
    modifiers = GdkModifierType(modifiers & gtk_accelerator_get_default_mod_mask());
    return key != 0;
}
}

bool sameAccelerator(const std::string& a, const std::string& b)
{
    guint keyA = 0, keyB = 0;
    GdkModifierType modifiersA, modifiersB;
    return parse(a, keyA, modifiersA) && parse(b, keyB, modifiersB) && keyA == keyB && modifiersA == modifiersB;
}

std::string acceleratorLabel(const std::string& accelerator)
{
    guint key = 0;
    GdkModifierType modifiers;
    if (!parse(accelerator, key, modifiers))
        return std::string();
    g_autofree gchar* label = gtk_accelerator_get_label(key, modifiers);
    return label;
}
