#include "platform/desktop/MessageBox.h"

#include "support/AppFixture.h"
#include "support/Desktop.h"
#include "support/Loop.h"
#include "support/OtherProgram.h"

#include <gtest/gtest.h>
#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/window.h>

#include <cstdlib>

namespace {

// What a box showed about its place, noted once it stands on the screen; then it is answered.
struct PlacedBox {
    GtkWindow* owner = nullptr;
    ScreenPoint centre{0, 0};
};

PlacedBox showAndPlace()
{
    PlacedBox placed;
    auto watch = Glib::signal_timeout().connect([&] {
        GList* toplevels = gtk_window_list_toplevels();
        GtkWidget* box = nullptr;
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                box = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        if (!box)
            return true;
        placed.owner = gtk_window_get_transient_for(GTK_WINDOW(box));
        placed.centre = centreOf(box);
        gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
        return false;
    }, 300); // the window manager has placed the box by then
    showMessageBox("書き込めません", "wordlark");
    watch.disconnect();
    return placed;
}

void expectCentredOn(const PlacedBox& box, Gtk::Window& window)
{
    // Weston 10 puts every new window, a transient one as well, at a place of its own choosing; the transient
    // parent checked by the callers is what lets GNOME and KDE centre the box on it.
    if (onWayland())
        return;
    const ScreenPoint centre = centreOf(GTK_WIDGET(window.gobj()));
    // The title bar shifts the box a little; the screen's centre is hundreds of pixels away.
    EXPECT_LT(std::abs(box.centre.x - centre.x), 40) << box.centre.x << " vs " << centre.x;
    EXPECT_LT(std::abs(box.centre.y - centre.y), 40) << box.centre.y << " vs " << centre.y;
}

TEST(MessageBox, StandsOverTheActiveWindowElseTheOpenDialogElseTheMainWindow)
{
    OtherProgram other;
    Gtk::Window main;
    main.set_title("main");
    main.set_default_size(600, 400);
    main.move(60, 60);
    showActive(main);

    PlacedBox box = showAndPlace();
    EXPECT_EQ(box.owner, main.gobj());
    expectCentredOn(box, main);

    other.activate(); // the user is in another program when the error comes
    box = showAndPlace();
    EXPECT_EQ(box.owner, main.gobj());

    Gtk::Window dialog;
    dialog.set_title("dialog");
    dialog.set_default_size(300, 200);
    dialog.set_transient_for(main);
    dialog.set_modal(true);
    showActive(dialog);
    box = showAndPlace();
    EXPECT_EQ(box.owner, dialog.gobj());
    expectCentredOn(box, dialog);

    other.activate();
    box = showAndPlace();
    EXPECT_EQ(box.owner, dialog.gobj());
}

} // namespace
