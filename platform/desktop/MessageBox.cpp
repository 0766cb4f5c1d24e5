#include "platform/desktop/MessageBox.h"

#include <gtkmm/messagedialog.h>

namespace {
// The window the box belongs over: the program's active window, else its open modal dialog (the settings
// dialog), else its main window (the one that belongs to no other). Being transient for it, the box is
// centred on it by GTK or by the compositor, which on Wayland allows no placement of our own.
GtkWindow* ownerForBox(GtkWindow* box)
{
    GtkWindow* active = nullptr;
    GtkWindow* modal = nullptr;
    GtkWindow* main = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (window == box || !gtk_widget_get_visible(GTK_WIDGET(window))
            || gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL)
            continue;
        if (gtk_window_is_active(window))
            active = window;
        else if (gtk_window_get_modal(window))
            modal = window;
        else if (!gtk_window_get_transient_for(window))
            main = window;
    }
    g_list_free(toplevels);
    return active ? active : modal ? modal : main;
}
}

void showMessageBox(const std::string& text, const std::string& caption)
{
    Gtk::MessageDialog box(text, false, Gtk::MESSAGE_OTHER, Gtk::BUTTONS_OK, true);
    box.set_title(caption);
    GtkWindow* window = GTK_WINDOW(box.gobj());
    if (GtkWindow* owner = ownerForBox(window)) {
        gtk_window_set_transient_for(window, owner);
        box.set_position(Gtk::WIN_POS_CENTER_ON_PARENT);
    } else {
        box.set_position(Gtk::WIN_POS_CENTER);
    }
    box.run();
}

GtkWidget* openMessageBox(const std::string& text, const std::string& caption, std::function<void()> closed)
{
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
        "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
    if (GtkWindow* owner = ownerForBox(GTK_WINDOW(box))) {
        gtk_window_set_transient_for(GTK_WINDOW(box), owner);
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
    }
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
    }), new std::function<void()>(std::move(closed)), [](gpointer data, GClosure*) {
        delete static_cast<std::function<void()>*>(data);
    }, GConnectFlags(0));
    gtk_widget_show(box);
    return box;
}
