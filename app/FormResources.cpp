/*
 * Registers the built-in resources and, from them, installs the application-wide style sheet, once
 * per process.
 */
#include "app/FormResources.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

extern "C" void wordlark_register_resource(void);

void loadFormResources()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // Must precede the load, which reads from these resources.
    wordlark_register_resource();
    auto css = Gtk::CssProvider::create();
    css->load_from_resource("/org/wordlark/forms.css");
    Gtk::StyleContext::add_provider_for_screen(
        Gdk::Screen::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}
