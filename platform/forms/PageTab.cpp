/*
 * Gives each tab an accessible object of its own type, derived from GTK's radio button accessible.
 * The widget class names that type when it is set up, and the type's two overrides supply the role
 * and the states. States are read from the button at each query, so the toggle handler only
 * announces a change.
 */
#include "platform/forms/PageTab.h"

#include <gtk/gtk-a11y.h>

namespace {

struct PageTabAccessible {
    GtkRadioButtonAccessible parent;
};
struct PageTabAccessibleClass {
    GtkRadioButtonAccessibleClass parent;
};

GType pageTabAccessibleType();
gpointer parentClass = nullptr;

// The parent returns a set that the caller will own, so it is edited in place and not released
// here.
AtkStateSet* refStateSet(AtkObject* object)
{
    AtkStateSet* states = ATK_OBJECT_CLASS(parentClass)->ref_state_set(object);
    GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    atk_state_set_remove_state(states, ATK_STATE_CHECKED);
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (widget && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)))
        atk_state_set_add_state(states, ATK_STATE_SELECTED);
    return states;
}

void initialize(AtkObject* object, gpointer widget)
{
    // The parent goes first because it sets a role of its own, which the next line replaces.
    ATK_OBJECT_CLASS(parentClass)->initialize(object, widget);
    object->role = ATK_ROLE_PAGE_TAB;
}

void accessibleClassInit(gpointer klass, gpointer)
{
    parentClass = g_type_class_peek_parent(klass);
    ATK_OBJECT_CLASS(klass)->ref_state_set = refStateSet;
    ATK_OBJECT_CLASS(klass)->initialize = initialize;
}

GType pageTabAccessibleType()
{
    static const GType type = g_type_register_static_simple(GTK_TYPE_RADIO_BUTTON_ACCESSIBLE,
        "WordlarkPageTabAccessible", sizeof(PageTabAccessibleClass), accessibleClassInit,
        sizeof(PageTabAccessible), nullptr, GTypeFlags(0));
    return type;
}

void widgetClassInit(void* klass, void*) { gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), pageTabAccessibleType()); }

}

PageTabClassInit::PageTabClassInit() : Glib::ExtraClassInit(widgetClassInit) {}

// The type name makes glibmm register a separate GType for this class, which the extra class init
// needs in order to run.
PageTab::PageTab(Gtk::RadioButton::Group& group, const std::string& caption)
    : Glib::ObjectBase("WordlarkPageTab"), Gtk::RadioButton(group, caption)
{
    signal_toggled().connect([this] {
        atk_object_notify_state_change(get_accessible()->gobj(), ATK_STATE_SELECTED, get_active());
    });
}
